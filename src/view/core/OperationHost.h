#pragma once
// Long work of one folder document (the refresh chain, building rows, the selection
// conversion, deletions, the tools) runs off the GUI thread while the progress window or
// a log window is shown, one operation at a time per document. The document implements
// this; the list and the tools ask it to run their steps.

#include <functional>
#include <utility>

namespace fh {

class COperationHost {
public:
    virtual ~COperationHost() = default;
    // Runs work on the document's operation thread, then done on the GUI thread. Returns
    // at once; false, and nothing run, while another operation of the document runs.
    virtual bool RunOperation(std::function<void()> work, std::function<void()> done) = 0;
    virtual bool IsOperationRunning() const = 0;
    // The same, for work nobody asked for and nobody waits on (a watched folder's
    // refresh): no progress window stands over it, and input is not blocked.
    virtual bool RunBackgroundOperation(std::function<void()> work, std::function<void()> done) {
        return RunOperation(std::move(work), std::move(done));
    }
};

}  // namespace fh
