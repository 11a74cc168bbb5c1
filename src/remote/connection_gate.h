#pragma once
// Caps the number of connections the server holds open at once. Each admitted connection holds a
// Ticket; releasing the ticket counts the connection out, and only the first release counts, so a
// connection with several close paths is counted out exactly once. A ticket that is destroyed
// unreleased releases itself. Used from the server's one thread only.

#include <memory>

namespace velmora {

class ConnectionGate : public std::enable_shared_from_this<ConnectionGate> {
public:
    static constexpr int defaultLimit = 64;

    class Ticket {
    public:
        Ticket() = default; // an empty ticket, already closed
        Ticket(Ticket&& other) noexcept;
        Ticket& operator=(Ticket&& other) noexcept;
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        ~Ticket() { release(); }

        void release();
        bool closed() const { return m_gate == nullptr; }

    private:
        friend class ConnectionGate;
        explicit Ticket(std::shared_ptr<ConnectionGate> gate)
            : m_gate(std::move(gate)) {}
        std::shared_ptr<ConnectionGate> m_gate; // null once released
    };

    static std::shared_ptr<ConnectionGate> create(int limit = defaultLimit);

    // A ticket when fewer than `limit` connections are open; an empty (closed) ticket otherwise.
    Ticket admit();
    int open() const { return m_open; }
    int limit() const { return m_limit; }

private:
    explicit ConnectionGate(int limit)
        : m_limit(limit) {}
    int m_limit;
    int m_open = 0;
};

} // namespace velmora
