// The export's writer threads (TStatistica::QueueXml): the pass builds a household's document
// while they serialise, mend and write the ones before it.
#pragma once

#include "reports/nationalregister/exportrun.h"

#include <QMutex>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QWaitCondition>

#include <pugixml.hpp>

#include <memory>

// The queue is bounded, so that a slow disk holds back the pass rather than filling the memory.
// The first save that fails is kept; the documents queued after it are dropped.
struct TStatistica::Writers {
    QThreadPool pool;
    QMutex mutex;
    QWaitCondition done;
    int queued = 0;
    QSet<QString> files;   // queued or being written
    int limit = 0;
    QString failure;

    Writers();
    ~Writers();   // waits for every queued document
    // Blocks while the queue is full; throws the failure not yet reported.
    void add(std::shared_ptr<pugi::xml_document> document, const QString& file);
    // Waits for every queued document; throws the failure not yet reported.
    void finish();
    // Throws ExportError with the failure and forgets it (reported once).
    void throwFailure();
};
