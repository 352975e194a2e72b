#pragma once

#include <sys/types.h>

#include <string>

namespace KelmBench {

// A private Xvfb of a desktop's size (1920x1080, 24 bits) for the lifetime
// of the object, with DISPLAY and QT_QPA_PLATFORM=xcb set for this process:
// a panel costs what it costs on an X desktop (native windows, backing
// store, pixmaps, fonts), which the offscreen platform does not show. Make
// it before the QApplication. Exits the program when Xvfb cannot start.
class XvfbDisplay {
public:
    XvfbDisplay();
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    const std::string& Name() const { return m_name; }

private:
    pid_t m_pid = -1;
    std::string m_name;
};

}  // namespace KelmBench
