// Placeholder until the worker lands: no worker, no cache.
#include "model/CVDisk.h"

namespace fh {

bool CVDisk::StartCrcWorker(std::unique_ptr<CSortableStringArray>) {
    return false;
}
bool CVDisk::StopCrcWorker() {
    return true;
}
bool CVDisk::PauseCrcWorker(bool) {
    return false;
}
void CVDisk::CrcWorker() {}
bool CVDisk::ReadSfvDb() {
    return false;
}

}  // namespace fh
