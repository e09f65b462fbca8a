// Ports that come and go while the terminal window runs.
//
// CDeviceNotices watches the device map on a thread of its own and posts
// each arrival or removal of ports to the window as WM_DEVICECHANGE with a
// port broadcast header, as the system's device broadcast does elsewhere;
// the window's OnDeviceChange (hot_plug.cpp) rescans and updates its port
// list. PostDeviceNotice is what the watcher calls, and what tests call to
// drive the window without waiting for the watcher's quiet period.
//
// Threads: PostDeviceNotice from any thread; CDeviceNotices is made and
// destroyed on the window thread, and posts nothing once destroyed.
#pragma once

#include <string>

#include "platform/devices/device_map.h"
#include "platform/toolkit/window_handle.h"

void PostDeviceNotice(const platform::toolkit::WindowHandle& window, platform::DeviceChange change);

class CDeviceNotices {
public:
    explicit CDeviceNotices(platform::toolkit::WindowHandle window);

private:
    platform::DeviceWatcher m_watcher;
};

// The tooltip of a port entry (code page 936): the device path and, for a
// USB device, its maker, product, serial number and place on the bus, each
// on a line of its own and left out when sysfs has none.
std::string PortTipText(const platform::PortEntry& port);
