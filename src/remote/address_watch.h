#pragma once
// Tells when this computer's network may have changed: an interface going up or down, an IPv4
// address added or removed. It listens to the kernel's routing messages (rtnetlink), so the owner
// only reads its descriptor when it becomes readable and looks the LAN address up again then; no
// polling is needed. Where the socket cannot be opened, `fd()` is -1 and the owner falls back to
// looking the address up on a timer.

namespace velmora {

class AddressWatch {
public:
    AddressWatch();
    ~AddressWatch();
    AddressWatch(const AddressWatch&) = delete;
    AddressWatch& operator=(const AddressWatch&) = delete;

    // Non-blocking and close-on-exec; -1 when the kernel refused the socket.
    int fd() const { return m_fd; }
    // Reads every message waiting on the socket. True when any said that an interface or an IPv4
    // address changed, or when messages were lost because too many came at once.
    bool drain();

private:
    int m_fd = -1;
};

} // namespace velmora
