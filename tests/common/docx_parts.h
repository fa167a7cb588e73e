// The parts of a .docx file the program wrote, for tests that read its body.
#pragma once
#include "common/test_support.h"
#include "platform/workbook/package.h"
#include "platform/workbook/workbook.h"

namespace testsupport {

// The document part (word/document.xml) of the .docx at path; "" when it is no such package.
inline QByteArray docxBody(const QString& path)
{
    try {
        std::vector<wb::PackagePart> parts = wb::readPackage(readFile(path), path);
        const wb::PackagePart* body = wb::findPart(parts, QStringLiteral("word/document.xml"));
        return body ? body->data : QByteArray();
    } catch (const wb::WorkbookError&) {
        return {};
    }
}

} // namespace testsupport
