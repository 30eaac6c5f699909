#pragma once

#include "Platform/Wayland/WaylandConnection.h"

struct wl_proxy;
struct wl_interface;
struct wl_seat;

namespace Platform {

// The requests and events of the clipboard data-control protocol, for either of its two families
// (zwlr_data_control_*_v1 and its successor ext_data_control_*_v1). The two carry the same requests and
// events in the same order, so one set of code drives both; only the interfaces of the objects they make
// differ.
class WaylandDataControl {
public:
    // The listener layouts of the device and the source (the same in both families).
    struct DeviceListener {
        void (*dataOffer)(void* data, wl_proxy* device, wl_proxy* offer);
        void (*selection)(void* data, wl_proxy* device, wl_proxy* offer);
        void (*finished)(void* data, wl_proxy* device);
        void (*primarySelection)(void* data, wl_proxy* device, wl_proxy* offer);
    };
    struct SourceListener {
        void (*send)(void* data, wl_proxy* source, const char* mimeType, int32_t fd);
        void (*cancelled)(void* data, wl_proxy* source);
    };
    struct OfferListener {
        void (*offer)(void* data, wl_proxy* offer, const char* mimeType);
    };

    explicit WaylandDataControl(WaylandConnection::DataControl family);
    bool isValid() const { return m_device != nullptr; }

    wl_proxy* createSource(wl_proxy* manager) const;
    wl_proxy* getDevice(wl_proxy* manager, wl_seat* seat) const;

    static void setSelection(wl_proxy* device, wl_proxy* source);
    // False, sending nothing, where the device is of a version without the primary selection.
    bool setPrimarySelection(wl_proxy* device, wl_proxy* source) const;
    static void destroyDevice(wl_proxy* device);
    static void offer(wl_proxy* source, const char* mimeType);
    static void destroySource(wl_proxy* source);
    static void receive(wl_proxy* offer, const char* mimeType, int fd);
    static void destroyOffer(wl_proxy* offer);

    static void addDeviceListener(wl_proxy* device, const DeviceListener* listener, void* data);
    static void addSourceListener(wl_proxy* source, const SourceListener* listener, void* data);
    static void addOfferListener(wl_proxy* offer, const OfferListener* listener, void* data);

private:
    const wl_interface* m_device = nullptr;
    const wl_interface* m_source = nullptr;
};

} // namespace Platform
