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

#include <atomic>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <vector>

// Documents go to the threads a few at a time, so that waking a thread is not paid per
// document. The queue is bounded, so that a slow disk holds back the pass rather than filling
// the memory; it is long enough for the writers to go on through the next pass's count and
// first row, and for the run's thread to go ahead into the next pass while the writers finish
// one. A document built whole weighs more in it than one a writer builds from a few values.
// A folder takes one new file at a time (the file system locks it while it adds a name): a
// thread takes the documents of the folder fewest threads are writing in, so that the threads
// fill two folders at once wherever the queue holds two passes.
// The first save that fails is kept; the documents queued after it are dropped.
struct TStatistica::Writers {
    struct Job {
        QString file;
        std::unique_ptr<pugi::xml_document> document;
        std::function<void(pugi::xml_document&)> build;   // fills document first, when given
        std::function<QByteArray()> bytes;                // in place of document: its bytes
        int weight() const { return build || bytes ? 1 : 32; }
    };
    // Documents of one folder handed over together.
    struct Batch {
        std::vector<Job> jobs;
        int weight = 0;
    };
    // The batches of one folder not taken by a thread yet, and the threads writing in it.
    struct Folder {
        QString path;
        std::deque<Batch> batches;
        int writing = 0;
    };

    QThreadPool pool;
    QMutex mutex;
    QWaitCondition done;
    int queued = 0;          // the weight handed to the threads, not written yet
    QSet<QString> files;     // the same
    int limit = 0;
    QString failure;
    std::atomic<bool> failed{false};   // failure is set: what a thread asks before each document
    std::vector<Job> batch;  // the run's thread fills it, then hands it over whole
    QString batchFolder;     // the folder of batch's documents
    std::list<Folder> folders;   // in the order their first batch came; a folder leaves when done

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
    void writeOne();   // a thread's turn: one batch of the folder fewest threads write in
};
