/*
 * Works out the answer to one parsed HTTP request. `route` picks a handler by method and path and
 * returns an `Outcome`, which `reply` flattens into one string and the `respond` pair turns into a
 * head plus shared buffers. Paths that export, import or command first pass through `accepts`,
 * which keeps the misses for each client. Document, code, logo and misses sit under `m_lock`, and
 * large data leaves it as a copied `shared_ptr`. An import may finish later, so `ImportJob`
 * settles with one atomic stage whether the owner or the time limit came first.
 */
#include "remote/remote_api.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/command.h"
#include "engine/json_writer.h"
#include "engine/rundown.h"
#include "engine/timer_json.h"
#include "engine/zone.h"

namespace velmora {
namespace {

constexpr std::string_view success = R"({"ok":true})";
constexpr std::string_view refusal = R"({"ok":false})";
constexpr std::string_view lockOut = R"({"ok":false,"wait":true})";

constexpr std::string_view json = "application/json";
constexpr std::string_view plainText = "text/plain";
constexpr std::string_view csv = "text/csv; charset=utf-8";
constexpr std::string_view exportDisposition = R"(attachment; filename="Running order.csv")";

// {"ok":true,"message":"Added 12 lines."}
std::string importAnswer(bool ok, std::string_view message) {
    JsonWriter out(64 + message.size());
    out.beginObject().key("ok").value(ok).key("message").value(message).endObject();
    return out.take();
}

// The running order of a served document ({"state":{…},"look":{…}}); none before the first hand-over.
std::vector<Segment> servedSegments(const std::string& document) {
    // The last argument turns exceptions off: malformed text gives a discarded value, which fails
    // `is_object`. The initial "{}" passes that test but has no "state", so it too exports an
    // empty running order.
    const nlohmann::json saved = nlohmann::json::parse(document, nullptr, false);
    if (!saved.is_object())
        return {};
    const auto state = saved.find("state");
    if (state == saved.end())
        return {};
    const std::optional<TimerState> read = timerStateFromJson(*state);
    if (!read)
        return {};
    return read->segments.items();
}

// The code is a secret: the time taken must not tell how many leading characters were right.
bool sameSecret(std::string_view presented, std::string_view secret) {
    // Starts at 1 when the lengths differ. Without this, a code with a trailing zero byte would
    // match, since the shorter side is padded with zeros and each XOR would be 0.
    unsigned difference = presented.size() != secret.size();
    const std::size_t length = std::max(presented.size(), secret.size());
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char a = i < presented.size() ? presented[i] : 0;
        const unsigned char b = i < secret.size() ? secret[i] : 0;
        // Bits are only ever added, so one wrong character leaves a trace to the end: '1' against
        // '3' gives 0x31 ^ 0x33 = 2. Leaving the loop early would reveal the position.
        difference |= unsigned(a ^ b);
    }
    return difference == 0;
}

// The window includes its far end: a miss at 100 is recent at 160 but not at 160.5. A miss dated
// after `now`, as when the clock was set back, does not count, so it cannot lock a client out for
// long.
bool isRecent(double instant, double now) {
    return now >= instant && now - instant <= RemoteAPI::missWindow;
}

} // namespace

// The body goes out in the order `body`, `shared`, `back`. When `pending` is set the other fields
// are empty and must not be sent.
struct RemoteAPI::Outcome {
    std::string_view status;
    std::string_view type;
    std::string body;                          // the whole body, or the part before `shared`
    std::shared_ptr<const std::string> shared; // large body bytes sent from the owner's buffer
    std::string_view back;                     // after `shared`
    std::string_view disposition{};            // Content-Disposition value; empty: none
    std::shared_ptr<ImportJob> pending{};      // an import whose reply the owner sends later

    // Copies `body`, so a temporary may be passed, but keeps `status` and `type` as views: these
    // must be literals or constants that outlive the outcome.
    static Outcome small(std::string_view status, std::string_view type, std::string_view body) {
        return {status, type, std::string(body), nullptr, {}};
    }
};

ImportJob::ImportJob(std::string body, std::function<void(HTTPReply)> deliver)
    : m_body(std::move(body))
    , m_deliver(std::move(deliver)) {}

// Competes with `expire` for the same step out of `waiting`. Exactly one of them can win, so an
// import is never both added under a claim and reported as expired.
bool ImportJob::claim() {
    int stage = waiting;
    return m_stage.compare_exchange_strong(stage, claimed);
}

void ImportJob::answer(bool ok, std::string_view message) {
    int stage = waiting;
    if (!m_stage.compare_exchange_strong(stage, answered)) {
        // A failed exchange writes the actual stage into `stage`. The first attempt serves an
        // owner who answers without claiming, such as on a refusal; this second one serves a
        // claimed import. An expired or already answered job stops here, so `m_deliver` runs at
        // most once.
        if (stage != claimed || !m_stage.compare_exchange_strong(stage, answered))
            return;
    }
    if (m_deliver)
        m_deliver(reply(ok, message));
}

// Fails on a claimed import and leaves its stage alone, so the owner's answer can still be
// delivered.
bool ImportJob::expire() {
    int stage = waiting;
    return m_stage.compare_exchange_strong(stage, expired);
}

HTTPReply ImportJob::reply(bool ok, std::string_view message) {
    return {ok ? "200 OK" : "400 Bad Request", std::string(json), importAnswer(ok, message)};
}

HTTPReply ImportJob::busyReply() {
    return {"503 Service Unavailable", std::string(json), importAnswer(false, busyMessage)};
}

std::string stateEnvelopeFront(double now, const Zone* zone) {
    // With no zone the offset is 0. At 1.5 the front then reads {"now":1.5,"utcOffset":0,"data":
    // and stays open for the document.
    const std::int64_t offset = zone ? zone->offsetAt(now) : 0;
    std::string front;
    front.reserve(64);
    front.append(R"({"now":)");
    appendJsonNumber(front, now);
    front.append(R"(,"utcOffset":)");
    front.append(std::to_string(offset));
    front.append(R"(,"data":)");
    return front;
}

// Starting from "{}" keeps the envelope valid JSON before the first hand-over. Together with the
// null check in `setDocument`, it means `m_stateJSON` is never null, which `/export` relies on
// when it dereferences it.
RemoteAPI::RemoteAPI(std::string page)
    : m_page(std::make_shared<const std::string>(std::move(page)))
    , m_zone(currentZone())
    , m_stateJSON(std::make_shared<const std::string>("{}")) {}

void RemoteAPI::setDocument(std::shared_ptr<const std::string> stateJSON, std::string code) {
    if (!stateJSON)
        stateJSON = std::make_shared<const std::string>("{}");
    const std::lock_guard lock(m_lock);
    m_stateJSON.swap(stateJSON);
    m_code.swap(code);
    // The old document and code are released after the lock, so the hand-over stays short.
}

void RemoteAPI::setLogo(std::shared_ptr<const std::string> png) {
    // An empty image becomes null here, so `/logo` needs only the null test to answer 404.
    if (png && png->empty())
        png.reset();
    const std::lock_guard lock(m_lock);
    m_logo.swap(png);
}

void RemoteAPI::setOnCommand(std::function<void(const Command&)> onCommand) {
    // Stored without `m_lock`, and `route` reads it without the lock too, so replacing it while
    // requests are served would be a data race. The same holds for `m_onImport`.
    m_onCommand = std::move(onCommand);
}

void RemoteAPI::setOnImport(std::function<void(std::shared_ptr<ImportJob>)> onImport) {
    m_onImport = std::move(onImport);
}

std::size_t RemoteAPI::clientsWithMisses() const {
    const std::lock_guard lock(m_lock);
    return m_misses.size();
}

RemoteAPI::Access RemoteAPI::accepts(const std::optional<std::string>& code, std::string_view client,
                                     double now) {
    const std::lock_guard lock(m_lock);
    auto found = m_misses.find(std::string(client));
    std::vector<double> recent;
    if (found != m_misses.end()) {
        // Moves the list out and leaves the map entry empty, so each path below has to put
        // `recent` back or erase the entry.
        recent = std::move(found->second);
        std::erase_if(recent, [now](double instant) { return !isRecent(instant, now); });
    }

    // Tested before the code, so even the right code is turned away during a lockout. The attempt
    // is not recorded and cannot prolong it: with misses at 0 to 19, a try at 60 is locked out,
    // but at 60.5 the first has lapsed, 19 remain and the code is compared again.
    if (recent.size() >= std::size_t(missLimit)) {
        found->second = std::move(recent);
        return Access::lockedOut;
    }

    if (code && !m_code.empty() && sameSecret(*code, m_code)) {
        if (found != m_misses.end()) {
            // A right code does not wipe the slate: misses still inside the window keep counting
            // towards the limit.
            if (recent.empty())
                m_misses.erase(found);
            else
                found->second = std::move(recent);
        }
        return Access::accepted;
    }

    // A request with no code at all also lands here and counts as a miss, as does any code while
    // `m_code` is empty.
    recent.push_back(now);
    if (found != m_misses.end())
        found->second = std::move(recent);
    else
        m_misses.emplace(std::string(client), std::move(recent));
    // Starts with the 257th client and removes those whose misses have all lapsed. Clients with
    // recent misses stay, so the map can grow past this number.
    if (m_misses.size() > clientsBeforePruning) {
        std::erase_if(m_misses, [now](const auto& entry) {
            return std::none_of(entry.second.begin(), entry.second.end(),
                                [now](double instant) { return isRecent(instant, now); });
        });
    }
    return Access::refused;
}

WireReply RemoteAPI::envelope(double now) const {
    WireReply pieces;
    {
        // Held only to copy the pointer. A later `setDocument` swaps in another buffer and leaves
        // this one alive for the reply being sent.
        const std::lock_guard lock(m_lock);
        pieces.shared = m_stateJSON;
    }
    pieces.front = stateEnvelopeFront(now, m_zone);
    pieces.back = stateEnvelopeBack;
    return pieces;
}

std::shared_ptr<const std::string> RemoteAPI::document() const {
    const std::lock_guard lock(m_lock);
    return m_stateJSON;
}

RemoteAPI::Outcome RemoteAPI::route(const HTTPRequest& request, double now, std::string_view client,
                                    std::function<void(HTTPReply)> later) {
    const std::string_view method = request.method;
    const std::string_view path = request.path;

    // An empty result means go on; otherwise it holds the finished refusal for the caller to
    // return.
    auto checked = [&](Access access) -> std::optional<Outcome> {
        switch (access) {
        case Access::lockedOut:
            return Outcome::small("429 Too Many Requests", json, lockOut);
        case Access::refused:
            return Outcome::small("403 Forbidden", json, refusal);
        case Access::accepted:
            break;
        }
        return std::nullopt;
    };
    // The code travels in the query string for POST as well, because the body is taken up by the
    // command or the running order.
    auto presentedCode = [&]() -> std::optional<std::string> {
        const auto found = request.query.find("code");
        if (found == request.query.end())
            return std::nullopt;
        return found->second;
    };

    if (method == "GET") {
        if (path == "/" || path == "/display" || path == "/control" || path == "/agenda")
            return {"200 OK", "text/html; charset=utf-8", {}, m_page, {}};
        if (path == "/state") {
            WireReply pieces = envelope(now);
            return {"200 OK", json, std::move(pieces.front), std::move(pieces.shared), pieces.back};
        }
        if (path == "/logo") {
            std::shared_ptr<const std::string> logo;
            {
                const std::lock_guard lock(m_lock);
                logo = m_logo;
            }
            if (!logo)
                return Outcome::small("404 Not Found", plainText, "No logo");
            return {"200 OK", "image/png", {}, std::move(logo), {}};
        }
        // Shares the miss count with the other guarded paths, so guesses made here lead to the
        // same lockout.
        if (path == "/check") {
            if (auto refused = checked(accepts(presentedCode(), client, now)))
                return std::move(*refused);
            return Outcome::small("200 OK", json, success);
        }
        if (path == "/export") {
            if (auto refused = checked(accepts(presentedCode(), client, now)))
                return std::move(*refused);
            std::shared_ptr<const std::string> document;
            {
                const std::lock_guard lock(m_lock);
                document = m_stateJSON;
            }
            // Parsing and CSV writing happen after the lock is released, so a long running order
            // does not hold up the owner's next hand-over.
            Outcome outcome = Outcome::small("200 OK", csv, Rundown::exportBytes(servedSegments(*document)));
            outcome.disposition = exportDisposition;
            return outcome;
        }
    } else if (method == "POST" && path == "/import") {
        if (auto refused = checked(accepts(presentedCode(), client, now)))
            return std::move(*refused);
        // The owner decodes, parses and adds the lines elsewhere, and alone decides the cap and the
        // sentence; the reply waits for its answer, so what it says is true once it is said.
        if (!m_onImport)
            return {"503 Service Unavailable", json, importAnswer(false, busyMessage), nullptr, {}};
        Outcome outcome{};
        outcome.pending = std::make_shared<ImportJob>(request.body, std::move(later));
        // The owner may answer inside this call, so `later` can run before `route` returns. The
        // job is shared because both the owner and the waiting caller need it afterwards.
        m_onImport(outcome.pending);
        return outcome;
    } else if (method == "POST" && path == "/cmd") {
        if (auto refused = checked(accepts(presentedCode(), client, now)))
            return std::move(*refused);
        const auto command = Command::fromJson(request.body);
        if (!command)
            return Outcome::small("400 Bad Request", json, refusal);
        if (m_onCommand)
            m_onCommand(*command);
        return Outcome::small("200 OK", json, success);
    }
    return Outcome::small("404 Not Found", plainText, "Not found");
}

namespace {

// The reply an owner gave while the request was being answered, else the busy reply.
struct Caught {
    // The callback captures its own reference to this slot, not `this`, because the job that
    // stores it may outlive the `Caught` on the stack.
    std::shared_ptr<std::optional<HTTPReply>> reply = std::make_shared<std::optional<HTTPReply>>();
    std::function<void(HTTPReply)> later() const {
        return [reply = reply](HTTPReply given) { *reply = std::move(given); };
    }
    HTTPReply take(ImportJob& job) const {
        if (!*reply) {
            job.expire();
            return ImportJob::busyReply();
        }
        return std::move(**reply);
    }
};

} // namespace

HTTPReply RemoteAPI::reply(const HTTPRequest& request, double now, std::string_view client) {
    const Caught caught;
    Outcome outcome = route(request, now, client, caught.later());
    if (outcome.pending)
        return caught.take(*outcome.pending);
    HTTPReply reply{std::string(outcome.status), std::string(outcome.type), std::move(outcome.body),
                    std::string(outcome.disposition)};
    // For `/state` this puts the document between the envelope's front and its closing brace,
    // copying it; `respond` avoids that copy.
    if (outcome.shared)
        reply.body.append(*outcome.shared);
    reply.body.append(outcome.back);
    return reply;
}

namespace {

// The parameter is deduced because `RemoteAPI::Outcome` is private and cannot be named in a free
// function. The shared buffer is moved out, so the outcome is spent afterwards.
WireReply wireOf(auto&& outcome) {
    WireReply wire;
    // Has to cover all three pieces, and be taken before `shared` is moved away. A front of 32
    // bytes, the document "{}" and the closing brace give 32 + 2 + 1 = 35.
    const std::size_t length =
        outcome.body.size() + (outcome.shared ? outcome.shared->size() : 0) + outcome.back.size();
    wire.front.reserve(160 + outcome.body.size());
    HTTPReply::appendHead(wire.front, outcome.status, outcome.type, length, outcome.disposition);
    wire.front.append(outcome.body);
    wire.shared = std::move(outcome.shared);
    wire.back = outcome.back;
    return wire;
}

} // namespace

WireReply RemoteAPI::respond(const HTTPRequest& request, double now, std::string_view client) {
    const Caught caught;
    Outcome outcome = route(request, now, client, caught.later());
    if (outcome.pending)
        return WireReply{caught.take(*outcome.pending).bytes(), nullptr, {}};
    return wireOf(outcome);
}

// Exactly one half of the result is filled. With `pending` set, the caller has to enforce the time
// limit through `expire`, and `later` may already have been called by the time this returns.
RemoteAPI::Response RemoteAPI::respond(const HTTPRequest& request, double now, std::string_view client,
                                       std::function<void(HTTPReply)> later) {
    Outcome outcome = route(request, now, client, std::move(later));
    if (outcome.pending)
        return {std::nullopt, std::move(outcome.pending)};
    return {wireOf(outcome), nullptr};
}

} // namespace velmora
