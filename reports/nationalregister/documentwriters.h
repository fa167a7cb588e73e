// The export's writer threads (TStatistica::QueueXml, QueueDocument): the pass reads the next
// household while they build, serialise, mend and write the documents before it.
#pragma once

#include "reports/nationalregister/exportrun.h"

#include <QMutex>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QWaitCondition>

#include <pugixml.hpp>

#include <functional>
#include <memory>
#include <vector>

// Documents go to the threads a few at a time, so that waking a thread is not paid per
// document. The queue is bounded, so that a slow disk holds back the pass rather than filling
// the memory; it is long enough (some tens of MB) for the writers to go on through the next
// pass's count and first row, and for the run's thread to go ahead through a pass whose
// documents take the writers longer. A document built whole weighs more in it than one a
// writer builds from a few values.
// The first save that fails is kept; the documents queued after it are dropped.
struct TStatistica::Writers {
    struct Job {
        QString file;
        std::unique_ptr<pugi::xml_document> document;
        std::function<void(pugi::xml_document&)> build;   // fills document first, when given
        std::function<QByteArray()> bytes;                // in place of document: its bytes
        int weight() const { return build || bytes ? 1 : 8; }
    };

    QThreadPool pool;
    QMutex mutex;
    QWaitCondition done;
    int queued = 0;          // the weight handed to the threads, not written yet
    QSet<QString> files;     // the same
    int limit = 0;
    QString failure;
    std::vector<Job> batch;  // the run's thread fills it, then hands it over whole

    Writers();
    ~Writers();   // waits for every document handed over (a batch not handed over is dropped)
    // Blocks while the queue is full; throws the failure not yet reported.
    void add(Job job);
    // Hands over the batch and waits for every document; throws the failure not yet reported.
    void finish();
    // Throws ExportError with the failure and forgets it (reported once).
    void throwFailure();

private:
    void dispatch();
};
