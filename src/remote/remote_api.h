#pragma once
// What the LAN server answers: the browser page, the state envelope, the logo, the control-code check,
// remote commands, and running orders imported as CSV and exported as CSV. Anyone may watch; changing
// the timer needs the operator's control code, and a client (one remote address) with 20 wrong codes
// within 60 seconds is locked out until the oldest of them is more than 60 seconds old. The document,
// code and logo are handed over by the owner from any thread; replies are built on the server's
// thread from the copies taken under the lock.

#include <atomic>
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
class Zone;
}

namespace velmora {

// One running order sent by a browser, handed to the owner, who decodes, parses and adds it away from
// the server's thread and answers when the lines are in or refused. The owner claims the import just
// before it adds the lines: the claim fails once the server has stopped waiting (the browser was told
// the timer is busy), and then nothing may be added. Every call may come from any thread.
class ImportJob {
public:
    ImportJob(std::string body, std::function<void(HTTPReply)> deliver);
    const std::string& body() const { return m_body; }
    // True when the browser still waits; an answer must then follow.
    bool claim();
    // The outcome and its sentence, sent to the browser unless the server has stopped waiting. Only
    // the first answer counts.
    void answer(bool ok, std::string_view message);
    // The server's side, at its time limit: true when the owner had not claimed the import, which it
    // now never will; the caller then sends `busyReply`.
    bool expire();

    static HTTPReply reply(bool ok, std::string_view message);
    static HTTPReply busyReply();

private:
    enum Stage { waiting, claimed, answered, expired };
    const std::string m_body;
    std::atomic<int> m_stage{waiting};
    const std::function<void(HTTPReply)> m_deliver;
};

// The sentence for an import the owner did not take in time.
inline constexpr const char* busyMessage = "The timer is busy. Try again.";

// The front of the /state envelope, {"now":…,"utcOffset":…,"data": to be followed by the served
// document and `stateEnvelopeBack`. `utcOffset` is the timer's offset from UTC in seconds at `now` in
// `zone`, so browsers elsewhere read and set times of day on the timer's clock.
std::string stateEnvelopeFront(double now, const Zone* zone);
inline constexpr std::string_view stateEnvelopeBack = "}";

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
    // Receives each running order imported with the right code, on the thread that builds the reply;
    // its reply waits for the owner's answer. Set it before the first request.
    void setOnImport(std::function<void(std::shared_ptr<ImportJob>)> onImport);
    // The zone whose offset the state envelope gives; the machine's unless set (tests fix it).
    void setZone(const Zone* zone) { m_zone = zone; }

    // `now` is seconds since 1970 when the request was complete; `client` the remote address. An
    // import's reply is the owner's answer if it came before this returns, else `busyReply`.
    HTTPReply reply(const HTTPRequest& request, double now, std::string_view client);
    // The same reply in wire form, with large bodies shared rather than copied.
    WireReply respond(const HTTPRequest& request, double now, std::string_view client);
    // The server's form: a reply now, or an import whose reply comes later through `later` (called at
    // most once, from whichever thread the owner answers on).
    struct Response {
        std::optional<WireReply> now;
        std::shared_ptr<ImportJob> pending;
    };
    Response respond(const HTTPRequest& request, double now, std::string_view client,
                     std::function<void(HTTPReply)> later);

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
    Outcome route(const HTTPRequest& request, double now, std::string_view client,
                  std::function<void(HTTPReply)> later);

    const std::shared_ptr<const std::string> m_page;
    std::function<void(const Command&)> m_onCommand;
    std::function<void(std::shared_ptr<ImportJob>)> m_onImport;
    const Zone* m_zone;

    mutable std::mutex m_lock; // guards everything below
    std::shared_ptr<const std::string> m_stateJSON;
    std::string m_code;
    std::shared_ptr<const std::string> m_logo;
    std::unordered_map<std::string, std::vector<double>> m_misses;
};

} // namespace velmora
