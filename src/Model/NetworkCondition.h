#pragma once

#include <QString>

namespace KelmControl::Model {

// A condition of the network the operator should see while it lasts.
struct NetworkCondition {
    // Which condition: "socket" (the transport is not bound), "silence" (no
    // datagram from any unit arrives).
    QString Key;
    // In the operator's words; empty once the condition has ended.
    QString Text;
};

}  // namespace KelmControl::Model
