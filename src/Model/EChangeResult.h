#pragma once

namespace KelmControl::Model {

// What became of one change a front end asked a connection for.
enum class EChangeResult {
    Confirmed,     // a status shows every field of the change
    NotConfirmed,  // sent three times, and no status showed it in time
    NotAnswering,  // the unit has not reported its state: nothing was sent
    Refused,       // nothing was sent: the connection is closed or could not send
};

}  // namespace KelmControl::Model
