#include "Services/OffThreadWork.h"

namespace KelmControl::Services {

OffThreadDone::OffThreadDone() {
    connect(this, &OffThreadDone::Done, this, [this] { emit Arrived(); });
}

void OffThreadDone::Tell() { emit Done(); }

}  // namespace KelmControl::Services
