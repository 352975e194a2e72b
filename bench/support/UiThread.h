#pragma once

#include <functional>

namespace KelmBench {

// Runs `work` on the UI thread (the application's main thread) and returns
// once it ran; everything posted there before has run by then.
void RunOnUiThread(const std::function<void()>& work);
// Ends the application's event loop from any thread.
void QuitUi();

}  // namespace KelmBench
