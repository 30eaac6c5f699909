/*
 * Sends the requests of the two clipboard data-control protocols through one set of untyped proxy
 * calls, so callers need not care which family the compositor offers. This works because the
 * request numbers agree in both; only the interface descriptions differ, and the constructor picks
 * those. A manager yields a device for a seat and sources to fill with types; a source is then set
 * as the device's selection. Data offered by others is read with receive(). Proxies are not kept
 * here: the caller holds them and destroys each one through the matching method.
 */
#include "Platform/Wayland/WaylandDataControl.h"

#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <wayland-client.h>

namespace Platform {

namespace {

// Request numbers, the same in both families.
constexpr uint32_t managerCreateSource = 0;
constexpr uint32_t managerGetDevice = 1;
constexpr uint32_t deviceSetSelection = 0;
constexpr uint32_t deviceDestroy = 1;
constexpr uint32_t deviceSetPrimarySelection = 2;
constexpr uint32_t sourceOffer = 0;
constexpr uint32_t sourceDestroy = 1;
constexpr uint32_t offerReceive = 0;
constexpr uint32_t offerDestroy = 1;

// Stops the build if a generated protocol header disagrees with a number checked here, since the
// untyped calls below would otherwise send a different request.
static_assert(ZWLR_DATA_CONTROL_MANAGER_V1_CREATE_DATA_SOURCE == managerCreateSource &&
              EXT_DATA_CONTROL_MANAGER_V1_GET_DATA_DEVICE == managerGetDevice &&
              ZWLR_DATA_CONTROL_DEVICE_V1_DESTROY == deviceDestroy &&
              ZWLR_DATA_CONTROL_DEVICE_V1_SET_PRIMARY_SELECTION == deviceSetPrimarySelection &&
              EXT_DATA_CONTROL_DEVICE_V1_SET_PRIMARY_SELECTION == deviceSetPrimarySelection &&
              EXT_DATA_CONTROL_SOURCE_V1_DESTROY == sourceDestroy &&
              ZWLR_DATA_CONTROL_OFFER_V1_RECEIVE == offerReceive &&
              EXT_DATA_CONTROL_OFFER_V1_DESTROY == offerDestroy);

void destroy(wl_proxy* proxy, uint32_t opcode)
{
    // The flag frees the proxy in the same step that sends the request, so the pointer must not be
    // used afterwards. Null is ignored.
    if (proxy)
        wl_proxy_marshal_flags(proxy, opcode, nullptr, wl_proxy_get_version(proxy), WL_MARSHAL_FLAG_DESTROY);
}

} // namespace

WaylandDataControl::WaylandDataControl(WaylandConnection::DataControl family)
{
    switch (family) {
    case WaylandConnection::DataControl::wlr:
        m_device = &zwlr_data_control_device_v1_interface;
        m_source = &zwlr_data_control_source_v1_interface;
        break;
    case WaylandConnection::DataControl::ext:
        m_device = &ext_data_control_device_v1_interface;
        m_source = &ext_data_control_source_v1_interface;
        break;
    case WaylandConnection::DataControl::none:
        break;
    }
}

wl_proxy* WaylandDataControl::createSource(wl_proxy* manager) const
{
    // Given an interface, the library creates the new proxy and returns it; the trailing nullptr
    // only holds the place of the new object's id.
    return wl_proxy_marshal_flags(manager, managerCreateSource, m_source, wl_proxy_get_version(manager), 0,
                                  nullptr);
}

wl_proxy* WaylandDataControl::getDevice(wl_proxy* manager, wl_seat* seat) const
{
    // The device inherits the manager's version, which setPrimarySelection() later checks.
    return wl_proxy_marshal_flags(manager, managerGetDevice, m_device, wl_proxy_get_version(manager), 0,
                                  nullptr, seat);
}

void WaylandDataControl::setSelection(wl_proxy* device, wl_proxy* source)
{
    // A null source clears the selection.
    wl_proxy_marshal_flags(device, deviceSetSelection, nullptr, wl_proxy_get_version(device), 0, source);
}

bool WaylandDataControl::setPrimarySelection(wl_proxy* device, wl_proxy* source) const
{
    const uint32_t version = wl_proxy_get_version(device);
    // Only the wlr family gained this request in a later version: a wlr device bound at version 1
    // gets false and nothing is sent, while an ext device passes at version 1.
    if (m_device == &zwlr_data_control_device_v1_interface &&
        version < ZWLR_DATA_CONTROL_DEVICE_V1_SET_PRIMARY_SELECTION_SINCE_VERSION)
        return false;
    wl_proxy_marshal_flags(device, deviceSetPrimarySelection, nullptr, version, 0, source);
    return true;
}

void WaylandDataControl::destroyDevice(wl_proxy* device)
{
    destroy(device, deviceDestroy);
}

// Call once per type, before the source is set as a selection; the protocols treat a later offer
// as an error.
void WaylandDataControl::offer(wl_proxy* source, const char* mimeType)
{
    wl_proxy_marshal_flags(source, sourceOffer, nullptr, wl_proxy_get_version(source), 0, mimeType);
}

void WaylandDataControl::destroySource(wl_proxy* source)
{
    destroy(source, sourceDestroy);
}

void WaylandDataControl::receive(wl_proxy* offer, const char* mimeType, int fd)
{
    // The library sends a duplicate of the descriptor; the caller keeps its own.
    wl_proxy_marshal_flags(offer, offerReceive, nullptr, wl_proxy_get_version(offer), 0, mimeType, fd);
}

void WaylandDataControl::destroyOffer(wl_proxy* offer)
{
    destroy(offer, offerDestroy);
}

void WaylandDataControl::addDeviceListener(wl_proxy* device, const DeviceListener* listener, void* data)
{
    // The library reads the table as an array of function pointers indexed by event number, so the
    // member order must match the protocol's. It keeps the pointer, not a copy: the table must
    // outlive the proxy.
    wl_proxy_add_listener(device, reinterpret_cast<void (**)(void)>(const_cast<DeviceListener*>(listener)),
                          data);
}

void WaylandDataControl::addSourceListener(wl_proxy* source, const SourceListener* listener, void* data)
{
    wl_proxy_add_listener(source, reinterpret_cast<void (**)(void)>(const_cast<SourceListener*>(listener)),
                          data);
}

void WaylandDataControl::addOfferListener(wl_proxy* offer, const OfferListener* listener, void* data)
{
    wl_proxy_add_listener(offer, reinterpret_cast<void (**)(void)>(const_cast<OfferListener*>(listener)),
                          data);
}

} // namespace Platform
