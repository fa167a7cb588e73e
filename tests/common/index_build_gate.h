// IndexBuildGate: holds the engine's index builds before they read their table
#pragma once
// For tests of what runs while an index is being built on the engine's threads: from its making
// to its end, each build waits at the gate (at most 60 s) until the test lets one through.
//
//   testsupport::IndexBuildGate gate;
//   db.prepareIndexes({path}, {"NUME"});
//   ASSERT_TRUE(gate.reached());   // the build waits
//   ...
//   gate.open();
#include "platform/sql/engine.h"

#include <QSemaphore>

#include <atomic>

namespace testsupport {

class IndexBuildGate {
public:
    IndexBuildGate()
    {
        sql::PreparedIndexes::instance().setGate([this] {
            m_reached.release();
            if (!m_open.tryAcquire(1, 60000))
                heldToTheEnd = true;
        });
    }
    ~IndexBuildGate()
    {
        m_open.release(100);
        sql::Database::instance().waitForPreparedIndexes();
        sql::PreparedIndexes::instance().setGate({});
    }
    IndexBuildGate(const IndexBuildGate&) = delete;
    IndexBuildGate& operator=(const IndexBuildGate&) = delete;

    // A build has come to the gate (within 60 s).
    bool reached() { return m_reached.tryAcquire(1, 60000); }
    // Lets n builds through; may be called from any thread.
    void open(int n = 1) { m_open.release(n); }

    std::atomic<bool> heldToTheEnd{false};   // a build waited its 60 s out

private:
    QSemaphore m_reached, m_open;
};

} // namespace testsupport
