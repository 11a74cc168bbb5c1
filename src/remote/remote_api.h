#pragma once
// What the LAN server answers: the browser page, the state envelope, the logo, the control-code check,
// remote commands, and running orders imported as CSV and exported as CSV. Anyone may watch; changing
// the timer needs the operator's control code, and a client (one remote address) with 20 wrong codes
// within 60 seconds is locked out until the oldest of them is more than 60 seconds old. The document,
// code and logo are handed over by the owner from any thread; replies are built on the server's
// thread from the copies taken under the lock.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/command.h"
#include "engine/timer_state.h"
#include "remote/http_reply.h"
#include "remote/http_request.h"

namespace velmora {

class RemoteAPI {
public:
    enum class Access { accepted, refused, lockedOut };

    static constexpr int missLimit = 20;
    static constexpr double missWindow = 60; // seconds
    static constexpr std::size_t clientsBeforePruning = 256;

    explicit RemoteAPI(std::string page);

    // The state document (served unchanged inside the envelope; null keeps "{}") and the control code
    // (empty: no code is accepted).
    void setDocument(std::shared_ptr<const std::string> stateJSON, std::string code);
    // The logo as PNG; null or empty means there is none.
    void setLogo(std::shared_ptr<const std::string> png);
    // Receives each accepted command, on the thread that builds the reply, before the reply is sent.
    // Set it before the first request.
    void setOnCommand(std::function<void(const Command&)> onCommand);
    // Receives the lines of each imported running order, to be appended at its end, on the thread that
    // builds the reply, before the reply is sent. Set it before the first request.
    void setOnImport(std::function<void(std::vector<Segment>)> onImport);

    // `now` is seconds since 1970 when the request was complete; `client` the remote address.
    HTTPReply reply(const HTTPRequest& request, double now, std::string_view client);
    // The same reply in wire form, with large bodies shared rather than copied.
    WireReply respond(const HTTPRequest& request, double now, std::string_view client);

    // The state envelope {"now":…,"data":…} around the document served now, in wire pieces so the
    // document is sent from the owner's buffer: `front`, the document, then `back`. `now` is written
    // in the shortest form that reads back as the same double, always with a fractional part.
    WireReply envelope(double now) const;
    // The document served now.
    std::shared_ptr<const std::string> document() const;

    // The control-code check; a refusal counts one miss for the client.
    Access accepts(const std::optional<std::string>& code, std::string_view client, double now);

    // Clients with recorded misses (stale ones are pruned only once more than 256 clients are held).
    std::size_t clientsWithMisses() const;

private:
    struct Outcome;
    Outcome route(const HTTPRequest& request, double now, std::string_view client);

    const std::shared_ptr<const std::string> m_page;
    std::function<void(const Command&)> m_onCommand;
    std::function<void(std::vector<Segment>)> m_onImport;

    mutable std::mutex m_lock; // guards everything below
    std::shared_ptr<const std::string> m_stateJSON;
    std::string m_code;
    std::shared_ptr<const std::string> m_logo;
    std::unordered_map<std::string, std::vector<double>> m_misses;
};

} // namespace velmora
