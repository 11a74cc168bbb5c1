
// Six hexadecimal digits as the timer reads them: leading white space skipped, an optional 0x,
// reading stops at the first other character, no number is black, higher bits are ignored.
function hexColor(text) {
    const found = /^\s*(?:0[xX])?([0-9a-fA-F]+)/.exec(String(text == null ? "" : text));
    let rgb = 0;
    if (found) {
        const digits = found[1].replace(/^0+/, "");
        rgb = digits.length > 8 ? 0xffffff : parseInt(digits.slice(-6) || "0", 16);
    }
    return "#" + rgb.toString(16).padStart(6, "0");
}

const messageColours = { red: "E5322D", yellow: "FFC400", green: "1E9E4A", blue: "2A6FDB" };
const messageHex = (look, name) =>
    Object.prototype.hasOwnProperty.call(messageColours, name) ? messageColours[name] : look.normalHex;

function withAlpha(hash, alpha) {
    const n = parseInt(hash.slice(1), 16);
    return "rgba(" + (n >> 16) + "," + ((n >> 8) & 255) + "," + (n & 255) + "," + alpha + ")";
}

// The carried typefaces first (fonts.css, the same files the window draws with), so every screen
// shows the same time; the others only for characters the carried ones lack.
const timeFonts = {
    rounded: '"Velmora Rounded", ui-rounded, "SF Pro Rounded", "Arial Rounded MT Bold", "Nunito", "Varela Round", "Quicksand", system-ui, -apple-system, "Segoe UI", Roboto, "DejaVu Sans", sans-serif',
    default: '"Velmora Sans", system-ui, -apple-system, "Segoe UI", Roboto, "Helvetica Neue", Arial, "DejaVu Sans", sans-serif',
    mono: '"Velmora Mono", ui-monospace, "SF Mono", Menlo, Consolas, "Roboto Mono", "Liberation Mono", "DejaVu Sans Mono", monospace',
    serif: '"Velmora Serif", ui-serif, "New York", Georgia, Cambria, "Times New Roman", "Noto Serif", "DejaVu Serif", serif',
};
const timeFont = (name) => (name === "default" || name === "mono" || name === "serif" ? timeFonts[name] : timeFonts.rounded);

// ---------------------------------------------------------------------------------------------
// Talking to the timer. A push stream (/events) brings each new document the moment it is served;
// /state every ten seconds beside it measures round trips for the clock offset, taken from the
// replies with the shortest round trip. Without a stream (not open within 3 s, refused, broken, or
// the tab hidden), /state every half second, never two at once.
// A browser keeps only six connections to one server, and a stream holds one for good: so the tabs
// of one browser share a single stream. The tab that holds it passes every document on to the
// others over a BroadcastChannel and says it is there once a second; a visible tab that hears
// nobody opens the stream itself, and of two holders the one with the smaller id keeps it.

const net = {
    state: null, look: null, dataText: "", rev: -1, samples: [], offset: 0, lastOk: performance.now(), utcOffset: null,
    timer: 0, due: 0, busy: false, again: false, listeners: [],
    stream: null, streamOpen: false, streamTimer: 0, streamRetry: 0,
    id: Math.random(), channel: null, holderSeen: -1e9, retryAt: 0,
};

const now = () => Date.now() / 1000 + net.offset;
// The timer's offset from UTC in seconds; the browser's own until the timer has said.
const zoneOffset = (at) => (net.utcOffset !== null ? net.utcOffset : -new Date(at * 1000).getTimezoneOffset() * 60);
const streamPollMs = 10000, pollMs = 500, streamOpenMs = 3000, holderMs = 2500, quickSamples = 6;
const holderAlive = () => performance.now() - net.holderSeen < holderMs;
const following = () => net.streamOpen || holderAlive();
// How this tab hears of changes, on the root element for whoever inspects the page: "stream" (its
// own), "shared" (another tab's) or "poll"; and the clock offset in use, in milliseconds.
function showFeed() {
    const feed = net.streamOpen ? "stream" : holderAlive() ? "shared" : "poll";
    const root = document.documentElement;
    if (root.dataset.feed !== feed) root.dataset.feed = feed;
}

function addSample(serverNow, sentWall, rtt) {
    net.samples.push({ rtt, offset: serverNow - (sentWall / 1000 + rtt / 2000) });
    if (net.samples.length > 10) net.samples.shift();
    let best = net.samples[0];
    for (const sample of net.samples) if (sample.rtt < best.rtt) best = sample;
    net.offset = best.offset;
    document.documentElement.dataset.offsetMs = (net.offset * 1000).toFixed(1);
}

// One envelope, from the stream or from /state. A reply that left the server before a newer
// document reached the stream must not paint the older one over it.
function accept(envelope) {
    // Times of day are the timer's: its offset from UTC comes with every envelope.
    if (Number.isFinite(envelope.utcOffset)) net.utcOffset = envelope.utcOffset;
    const wasAway = performance.now() - net.lastOk > 3000;
    net.lastOk = performance.now();
    connection.answered();
    if (wasAway) recheckCode();
    const data = envelope.data || {};
    if (!data.state || typeof data.state !== "object") return;
    const rev = typeof data.state.rev === "number" ? data.state.rev : -1;
    if (rev < net.rev) return;
    const text = JSON.stringify(data);
    if (text === net.dataText) return;
    net.rev = rev;
    net.dataText = text;
    net.state = readState(data.state);
    net.look = tidy(data.look, defaultLook);
    for (const listener of net.listeners) listener();
}

async function poll() {
    clearTimeout(net.timer);
    if (net.busy) { net.again = true; return; }
    net.busy = true;
    const sentWall = Date.now(), sentTick = performance.now();
    const abort = new AbortController();
    const guard = setTimeout(() => abort.abort(), 2500);
    let failed = false;
    try {
        const reply = await fetch("/state", { cache: "no-store", signal: abort.signal });
        const rtt = performance.now() - sentTick;
        if (!reply.ok) throw new Error("status " + reply.status);
        const envelope = await reply.json();
        if (typeof envelope.now !== "number") throw new Error("no time");
        addSample(envelope.now, sentWall, rtt);
        accept(envelope);
    } catch (e) {
        // Keep counting from the last state; the badge appears when this goes on.
        failed = true;
        connection.away();
    } finally {
        clearTimeout(guard);
        net.busy = false;
        // A stream that looks open while /state fails has lost its way: poll instead.
        if (failed && net.stream) dropStream(true);
        // The first few round trips come quickly whatever brings the changes: the clock offset is
        // taken from the quickest of them.
        const period = following() && net.samples.length >= quickSamples ? streamPollMs : pollMs;
        const wait = net.again ? 0 : Math.max(0, period - (performance.now() - sentTick));
        net.again = false;
        net.due = performance.now() + wait;
        net.timer = setTimeout(poll, wait);
    }
}

// After a command: look again shortly, but never later than the poll already planned. The stream
// brings the change by itself.
function pollSoon() {
    if (following()) return;
    if (net.busy) { net.again = true; return; }
    const due = performance.now() + 60;
    if (net.due <= due) return;
    clearTimeout(net.timer);
    net.due = due;
    net.timer = setTimeout(poll, 60);
}

function openStream() {
    clearTimeout(net.streamRetry);
    if (net.stream || document.hidden || holderAlive() || typeof EventSource !== "function") return;
    if (performance.now() < net.retryAt) return;
    const source = new EventSource("/events");
    net.stream = source;
    // Past the browser's six connections a stream waits unopened: poll instead.
    net.streamTimer = setTimeout(() => { if (!net.streamOpen) dropStream(true); }, streamOpenMs);
    source.onopen = () => {
        clearTimeout(net.streamTimer);
        net.streamOpen = true;
        net.lastOk = performance.now();
        showFeed();
    };
    source.onmessage = (event) => {
        let envelope;
        try { envelope = JSON.parse(event.data); } catch (e) { return; }
        clearTimeout(net.streamTimer);
        net.streamOpen = true;
        showFeed();
        if (net.channel) net.channel.postMessage({ from: net.id, envelope: event.data });
        accept(envelope);
    };
    source.onerror = () => dropStream(true);
}

// Back to polling at once; with `retry`, the stream is tried again a little later.
function dropStream(retry) {
    const source = net.stream;
    if (source) {
        source.onopen = source.onmessage = source.onerror = null;
        source.close();
    }
    const wasOpen = net.streamOpen;
    net.stream = null;
    net.streamOpen = false;
    showFeed();
    clearTimeout(net.streamTimer);
    clearTimeout(net.streamRetry);
    if (retry) {
        const wait = 10000 + Math.random() * 5000;
        net.retryAt = performance.now() + wait;
        net.streamRetry = setTimeout(openStream, wait + 10);
    }
    if (wasOpen && !document.hidden) poll();
}

document.addEventListener("visibilitychange", () => {
    if (document.hidden) {
        dropStream(false);
    } else {
        openStream();
        poll();
    }
});

if (typeof BroadcastChannel === "function") {
    net.channel = new BroadcastChannel("velmora-stream");
    net.channel.onmessage = (event) => {
        const message = event.data || {};
        if (typeof message.from !== "number" || message.from === net.id) return;
        if (net.stream && message.from > net.id) return; // this tab keeps the stream
        if (net.stream) dropStream(false);
        net.holderSeen = performance.now();
        showFeed();
        if (typeof message.envelope === "string") {
            try { accept(JSON.parse(message.envelope)); } catch (e) { /* not an envelope */ }
        }
    };
    setInterval(() => {
        showFeed();
        if (net.streamOpen) net.channel.postMessage({ from: net.id });
        else if (!net.stream && !holderAlive() && !document.hidden) openStream();
    }, 1000);
}

// ---------------------------------------------------------------------------------------------
// The timer face: title, speaker, time, progress bar and message in a centred column, the next
// line, schedule and time of day along the bottom, the logo top left. Sizes are fractions of the
// face's width W and height H; the fractions are the largest sizes, and text shrinks to fit.

class Face {
    constructor(host, fullScreen) {
        this.root = document.getElementById("faceTemplate").content.firstElementChild.cloneNode(true);
        if (fullScreen) this.root.classList.add("full");
        this.fullScreen = fullScreen;
        this.barWidth = 0;
        host.appendChild(this.root);
        const q = (sel) => this.root.querySelector(sel);
        this.el = {
            column: q(".column"), rTitle: q(".r-title"), title: q(".title"), rSpeaker: q(".r-speaker"),
            speaker: q(".speaker"), rTime: q(".r-time"), time: q(".time"), bar: q(".r-bar"), outline: q(".outline"),
            fill: q(".fill"), rMessage: q(".r-message"), box: q(".box"), msg: q(".msgtext"), bottom: q(".bottom"),
            next: q(".next"), spacer: q(".spacer"), schedule: q(".schedule"), clock: q(".clock"), logo: q(".logo"),
        };
        this.shown = {};
        this.logoRev = 0;
        this.logoGood = false;
        this.layoutKey = "";
        this.messageKey = "";
        this.messageScale = 1;
        this.el.column.hidden = this.el.bottom.hidden = true; // nothing until the first state arrives
        this.el.logo.addEventListener("load", () => { this.logoGood = true; this.layoutKey = ""; });
        // The carried typefaces are ready a moment after the page: sizes measured before are measured again.
        if (document.fonts) {
            document.fonts.addEventListener("loadingdone", () => { this.layoutKey = ""; });
            for (const family of ["Velmora Rounded", "Velmora Sans", "Velmora Mono", "Velmora Serif"])
                document.fonts.load('700 16px "' + family + '"', "0:").then(() => { this.layoutKey = ""; }, () => {});
        }
        this.el.logo.addEventListener("error", () => { this.logoGood = false; this.el.logo.hidden = true; });
    }

    set(key, el, prop, value) {
        if (this.shown[key] === value) return;
        this.shown[key] = value;
        if (prop === "text") el.textContent = value;
        else if (prop === "hidden") el.hidden = value;
        else el.style[prop] = value;
    }

    draw(s, look, at) {
        const el = this.el;
        const blackout = s.blackout;
        this.blackout = blackout;
        this.message = s.message;
        this.set("back", this.root, "background", blackout ? "#000000" : hexColor(look.backHex));
        this.set("column", el.column, "hidden", blackout);
        this.set("bottom", el.bottom, "hidden", blackout);

        const normal = hexColor(look.normalHex);
        const ph = phase(s, at);
        const phaseColour = hexColor({ normal: look.normalHex, warn: look.warnHex, danger: look.dangerHex, over: look.overHex }[ph]);
        this.root.dataset.phase = ph;

        const time = timeText(s, at, net.utcOffset);
        const line = loadedLine(s);
        const following = line && s.showNext && s.index + 1 < s.segments.length ? s.segments[s.index + 1] : null;
        const next = following ? "Next: " + following.title + (following.speaker ? " \u2013 " + following.speaker : "") : "";
        const schedule = s.showSchedule ? scheduleText(s, at) || "" : "";
        const clock = s.showClock && s.mode !== "clock" ? clockText(at, false, net.utcOffset) : "";

        this.set("title", el.title, "text", s.title);
        this.set("rTitle", el.rTitle, "hidden", s.title === "");
        this.set("speaker", el.speaker, "text", s.speaker);
        this.set("rSpeaker", el.rSpeaker, "hidden", s.speaker === "");
        this.set("time", el.time, "text", time);
        this.set("bar", el.bar, "hidden", s.mode !== "down");
        this.set("rMessage", el.rMessage, "hidden", s.message === "");
        this.set("next", el.next, "text", next);
        this.set("schedule", el.schedule, "text", schedule);
        this.set("clock", el.clock, "text", clock);
        this.set("clockShown", el.clock, "hidden", clock === "");

        this.set("titleColour", el.title, "color", normal);
        this.set("speakerColour", el.speaker, "color", withAlpha(normal, 0.85));
        this.set("timeColour", el.time, "color", phaseColour);
        this.set("timeFont", el.time, "fontFamily", timeFont(look.font));
        this.set("outline", el.outline, "borderColor", phaseColour);
        this.set("fillColour", el.fill, "background", phaseColour);
        this.set("bottomColour", el.bottom, "color", withAlpha(normal, 0.9));
        this.set("scheduleColour", el.schedule, "color", hexColor(overUnder(s, at) > 4 ? look.dangerHex : look.normalHex));
        this.set("box", el.box, "background", hexColor(messageHex(look, s.msgColor)));
        this.set("msgColour", el.msg, "color", s.msgColor !== "" ? "#ffffff" : hexColor(look.backHex));
        const lit = !s.flash || Math.floor(at * 2) % 2 !== 0;
        this.set("flash", el.box, "opacity", lit ? "1" : "0.15");

        this.updateLogo(look.logoRev);

        const W = this.root.clientWidth, H = this.root.clientHeight;
        const key = [W, H, s.title, s.speaker, time, s.mode === "down", s.message, next, schedule, clock, look.font,
            blackout, this.logoGood].join("\u0001");
        if (key !== this.layoutKey) {
            this.layoutKey = key;
            this.layout(W, H);
        }
        // Half a pixel is the smallest step the bar shows; finer steps would only cost redraws.
        this.set("progress", el.fill, "width", Math.round(progress(s, at) * 2 * this.barWidth) / 2 + "px");
    }

    updateLogo(rev) {
        if (rev === this.logoRev) return;
        this.logoRev = rev;
        this.logoGood = false;
        this.el.logo.hidden = true;
        if (rev) this.el.logo.src = "/logo?rev=" + encodeURIComponent(rev);
        else this.el.logo.removeAttribute("src");
    }

    // Width of one line of text at a given font size, in pixels.
    static naturalWidth(el, size) {
        el.style.fontSize = size + "px";
        el.style.maxWidth = "none";
        const range = document.createRange();
        range.selectNodeContents(el);
        return range.getBoundingClientRect().width;
    }

    fitLine(el, base, maxWidth, least) {
        const width = Face.naturalWidth(el, base);
        const scale = width > maxWidth ? Math.max(least, maxWidth / width) : 1;
        el.style.maxWidth = maxWidth + "px";
        return base * scale;
    }

    // The largest size up to `base` and down to `least` at which the time, as drawn, is no wider
    // than `room`. Widths are not quite proportional to the size (glyphs snap to pixels), so the size
    // is checked as set and stepped down until it fits.
    fitTime(base, room, least) {
        const el = this.el.time;
        let size = base;
        let width = Face.naturalWidth(el, size);
        for (let i = 0; i < 8 && width > room && size > least; ++i) {
            size = Math.max(least, Math.min(size * room / width, size - 0.25) * 0.999);
            width = Face.naturalWidth(el, size);
        }
        return size;
    }

    // Largest scale from 1 down to 0.3 at which the message takes at most two lines of `maxWidth`. A
    // message that needs more even at 0.3 is cut by whole characters and ends in an ellipsis that
    // stays in view.
    fitMessage(H, message, maxWidth) {
        const el = this.el.msg;
        const base = 0.09 * H;
        el.style.maxWidth = maxWidth + "px";
        el.textContent = message;
        const lines = (scale) => {
            el.style.fontSize = base * scale + "px";
            return Math.round(el.getBoundingClientRect().height / (base * scale * 1.2));
        };
        let best = 0.3;
        if (lines(1) <= 2) best = 1;
        else {
            let lo = 0.3, hi = 1;
            for (let i = 0; i < 9; ++i) {
                const mid = (lo + hi) / 2;
                if (lines(mid) <= 2) lo = mid; else hi = mid;
            }
            best = lo;
        }
        let text = message;
        if (lines(best) > 2) {
            const all = characters(message);
            const cut = (n) => all.slice(0, n).join("").trimEnd() + "\u2026";
            let lo = 0, hi = all.length; // cut(lo) fits, cut(hi) does not
            while (hi - lo > 1) {
                const mid = (lo + hi) >> 1;
                el.textContent = cut(mid);
                if (lines(best) <= 2) lo = mid; else hi = mid;
            }
            text = cut(lo);
            el.textContent = text;
        }
        return { scale: best, lines: Math.max(1, Math.min(2, lines(best))), text };
    }

    // A row level with the logo keeps to the width between the logo and its mirror image at the
    // other edge, so it stays centred and never runs under the logo. Narrowing rows only shortens the
    // column, which moves its rows away from the logo, so a few rounds find every such row.
    layout(W, H) {
        const el = this.el;
        if (W === 0 || H === 0) return;
        // Logo: at most 0.16 W by 0.12 H, 0.03 H from the top and leading edges.
        el.logo.style.left = el.logo.style.top = 0.03 * H + "px";
        el.logo.style.maxWidth = 0.16 * W + "px";
        el.logo.style.maxHeight = 0.12 * H + "px";
        el.logo.hidden = !this.logoGood || this.blackout; // a blackout shows nothing at all
        const near = new Set();
        this.fit(W, H, near, W);
        if (el.logo.hidden || this.blackout) return;
        const face = this.root.getBoundingClientRect();
        const logo = el.logo.getBoundingClientRect();
        if (logo.width === 0 || logo.height === 0) return;
        const beside = Math.max(0, W - 2 * (logo.right - face.left));
        const rows = { title: el.title, speaker: el.speaker, time: el.time, bar: el.bar, message: el.box };
        for (let round = 0; round < 5; ++round) {
            let more = false;
            for (const [name, part] of Object.entries(rows)) {
                if (near.has(name) || part.closest("[hidden]")) continue;
                const box = part.getBoundingClientRect();
                if (box.height > 0 && box.top < logo.bottom && box.bottom > logo.top) {
                    near.add(name);
                    more = true;
                }
            }
            if (!more) break;
            this.fit(W, H, near, beside);
        }
    }

    // Sizes every part for a face of W by H; the rows in `near` keep within `beside`.
    fit(W, H, near, beside) {
        const el = this.el;
        const room = (name, width) => (near.has(name) ? Math.min(width, beside) : width);
        const gap = 0.025 * H;
        el.column.style.gap = gap + "px";

        // Bottom line.
        const bottomBase = 0.045 * H;
        el.bottom.style.left = el.bottom.style.right = 0.03 * W + "px";
        el.bottom.style.bottom = 0.03 * H + "px";
        el.spacer.style.minWidth = 0.02 * W + "px";
        el.clock.style.marginLeft = 0.02 * W + "px";
        const parts = [el.next, el.schedule, el.clock].filter((x) => x.textContent !== "");
        let bottomSize = bottomBase;
        if (parts.length) {
            let textWidth = 0;
            for (const part of parts) textWidth += Face.naturalWidth(part, bottomBase);
            el.next.style.maxWidth = "";
            const fixed = 0.02 * W * (el.clock.textContent !== "" ? 2 : 1);
            const bottomRoom = 0.94 * W - fixed;
            if (textWidth > bottomRoom) bottomSize = bottomBase * Math.max(0.5, bottomRoom / textWidth);
        }
        for (const part of [el.next, el.schedule, el.clock]) part.style.fontSize = bottomSize + "px";
        const bottomBand = parts.length ? 0.03 * H + bottomSize * 1.2 + 0.015 * H : 0.03 * H;
        // What shows over the face (the hint to keep the screen on) stays above the bottom line.
        if (this.fullScreen)
            document.documentElement.style.setProperty("--face-bottom", (parts.length ? 0.03 * H + bottomSize * 1.2 : 0) + "px");

        // Main column, first fitted to the width.
        const rows = [];
        let titleSize = 0, speakerSize = 0, messageSize = 0, messageLines = 0;
        if (!el.rTitle.hidden) {
            titleSize = this.fitLine(el.title, 0.075 * H, room("title", 0.92 * W), 0.4);
            rows.push("title");
        }
        if (!el.rSpeaker.hidden) {
            speakerSize = this.fitLine(el.speaker, 0.05 * H, room("speaker", 0.92 * W), 0.4);
            rows.push("speaker");
        }
        const timeBase = 0.42 * H;
        const timeRoom = room("time", 0.92 * W);
        let timeSize = this.fitTime(timeBase, timeRoom, 0.15 * timeBase);
        rows.push("time");
        const barHeight = Math.max(0.025 * H, 4);
        if (!el.bar.hidden) rows.push("bar");
        const messageWidth = Math.max(1, room("message", 0.92 * W) - 0.06 * W);
        if (!el.rMessage.hidden) {
            const mkey = [W, H, this.message, messageWidth].join("\u0001");
            if (mkey !== this.messageKey) {
                this.messageKey = mkey;
                this.messageFit = this.fitMessage(H, this.message, messageWidth);
            }
            if (el.msg.textContent !== this.messageFit.text) el.msg.textContent = this.messageFit.text;
            messageSize = 0.09 * H * this.messageFit.scale;
            messageLines = this.messageFit.lines;
            rows.push("message");
        }

        // Then to the height: the time gives way first, down to its smallest size, then the rest.
        const heightOf = () => titleSize * 1.2 + speakerSize * 1.2 + timeSize * 1.05 +
            (el.bar.hidden ? 0 : barHeight) + (messageLines ? messageLines * messageSize * 1.2 + 0.03 * H : 0) +
            gap * (rows.length - 1);
        const limit = H - 2 * bottomBand;
        let excess = heightOf() - limit;
        if (excess > 0) {
            const cut = Math.min(excess / 1.05, timeSize - 0.15 * timeBase);
            timeSize -= Math.max(0, cut);
            excess = heightOf() - limit;
        }
        if (excess > 0) {
            const flexible = titleSize * 1.2 + speakerSize * 1.2 + messageLines * messageSize * 1.2;
            if (flexible > 0) {
                const k = Math.max(0, (flexible - excess) / flexible);
                titleSize = Math.max(titleSize * k, 0.4 * 0.075 * H);
                speakerSize = Math.max(speakerSize * k, 0.4 * 0.05 * H);
                messageSize = Math.max(messageSize * k, 0.3 * 0.09 * H);
            }
        }

        el.title.style.fontSize = titleSize + "px";
        el.speaker.style.fontSize = speakerSize + "px";
        el.time.style.fontSize = timeSize + "px";
        el.rTime.style.padding = "0 " + (W - timeRoom) / 2 + "px";
        this.barWidth = room("bar", 0.8 * W);
        el.bar.style.width = this.barWidth + "px";
        el.bar.style.height = barHeight + "px";
        el.bar.style.borderRadius = el.outline.style.borderRadius = el.fill.style.borderRadius = barHeight / 2 + "px";
        el.outline.style.borderWidth = Math.max(0.004 * H, 1) + "px";
        el.rMessage.style.padding = "0 " + 0.04 * W + "px";
        el.box.style.padding = 0.015 * H + "px " + 0.03 * W + "px";
        el.box.style.borderRadius = 0.02 * H + "px";
        el.msg.style.fontSize = messageSize + "px";
        el.msg.style.maxWidth = messageWidth + "px";
    }
}

// ---------------------------------------------------------------------------------------------
// The control code, kept for this tab's session only, and the commands sent with it.

const codeKey = "velmora.code";
const storedCode = () => { try { return sessionStorage.getItem(codeKey) || ""; } catch (e) { return ""; } };
const keepCode = (code) => { try { sessionStorage.setItem(codeKey, code); } catch (e) { /* private mode */ } };
const forgetCode = () => { try { sessionStorage.removeItem(codeKey); } catch (e) { /* private mode */ } };

const lockedOut = "Too many tries. Wait a minute.";
const wrongCode = "Wrong code.";
const codeChanged = "The timer has a new control code. Type the new code.";
const unreachable = "The timer cannot be reached.";
// The request may have arrived and been carried out all the same, so the bar does not say it was not.
const unanswered = "The timer did not answer; check the display.";
// A press not answered by then has failed. Measured from chromium (bench/press_round_trips.js), the
// slowest of 200 presses took about 60 ms on a busy machine's loopback, 240 ms with the page's
// processor four times slower and 190 ms with 120 ms of added latency: a living network stays far
// below this, and a silent one shows its failure while the hand is still near the button.
const pressTimeoutMs = 1500;

// The outcome of the last press, in the bar at the bottom of the panel that stays on screen; the
// next press that gets through clears it, and so does the timer answering again after it was away.
function showProblem(text) {
    const bar = $("problem");
    if (bar.textContent !== text) bar.textContent = text;
    bar.hidden = text === "";
}

// The timer answered after it was away (a request for the state failed, or a press got no answer in
// time): the bars that only said it could not be reached are out of date. A press refused while the
// state still comes leaves its bar, since presses may still be refused. Whatever brings the state
// calls `answered` when the timer answers and `away` when it does not.
const connection = {
    failed: false,
    away() { this.failed = true; },
    answered() {
        if (!this.failed) return;
        this.failed = false;
        if ([unreachable, unanswered].includes($("problem").textContent)) showProblem("");
        if ($("orderNote").textContent === unreachable) showOrderNote("");
    },
};

// A second tap on the same control within this time repeats the first tap's command, whatever the
// control shows by then: on a fast network the label has already flipped, and a double tap must not
// undo itself. This holds for the controls whose command follows what the page shows; the others
// send the same command anyway, or what was typed.
const repeatMs = 600;
const repeatingControls = new Set(["toggle", "blackout", "next", "prev"]);
let lastPress = null; // { control, command, at }

// Sends one command with the stored code. `from` is the control that was pressed: it shows that
// the press is on its way until the timer answers or the press gives up. The focus stays where it is.
// `seen` is the loaded position a step (next, prev) was pressed on, so that a step meant for a line
// already left does nothing.
async function send(op, value, text, from, seen) {
    let command = { op };
    if (value !== undefined && value !== null) command.value = value;
    if (text !== undefined && text !== null) command.text = text;
    if (seen !== undefined && seen !== null) command.from = seen;
    const code = storedCode();
    if (!code) { ui.askCode(""); return; }
    if (from && repeatingControls.has(from.id)) {
        const at = performance.now();
        if (lastPress && lastPress.control === from && at - lastPress.at < repeatMs) command = lastPress.command;
        else lastPress = { control: from, command, at };
    }
    if (from) {
        from.dataset.pending = String(Number(from.dataset.pending || 0) + 1);
        from.setAttribute("aria-busy", "true");
    }
    const abort = new AbortController();
    const guard = setTimeout(() => abort.abort(), pressTimeoutMs);
    try {
        // A plain-text body keeps this a simple request.
        const reply = await fetch("/cmd?code=" + encodeURIComponent(code), {
            method: "POST", body: JSON.stringify(command), headers: { "Content-Type": "text/plain" }, cache: "no-store",
            signal: abort.signal,
        });
        if (reply.status === 403) {
            // This code opened the panel before, so the timer was restarted with a new one.
            forgetCode();
            showProblem("");
            ui.askCode(codeChanged);
            return;
        }
        if (reply.status === 429) { showProblem(lockedOut); return; }
        if (!reply.ok) { showProblem(unreachable); return; }
        showProblem("");
        pollSoon();
    } catch (e) {
        if (abort.signal.aborted) connection.away();
        showProblem(abort.signal.aborted ? unanswered : unreachable);
    } finally {
        clearTimeout(guard);
        if (from) {
            const left = Number(from.dataset.pending || 1) - 1;
            from.dataset.pending = String(left);
            if (left <= 0) from.removeAttribute("aria-busy");
        }
    }
}

// After the timer was away it may have been restarted with a new code: ask for it before the next
// press would be refused.
async function recheckCode() {
    const code = storedCode();
    if (!code || !ui.panelShown()) return;
    if ((await checkCode(code)) === wrongCode && storedCode() === code) {
        forgetCode();
        ui.askCode(codeChanged);
    }
}

async function checkCode(code) {
    try {
        const reply = await fetch("/check?code=" + encodeURIComponent(code), { cache: "no-store" });
        if (reply.status === 200) return "ok";
        if (reply.status === 429) return lockedOut;
        return wrongCode;
    } catch (e) {
        return unreachable;
    }
}

// ---------------------------------------------------------------------------------------------
// Lists of lines: used by the running-order page and the control panel. Texts from the state are
// always set as text, never parsed as markup.

function make(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
}

function difference(seconds) {
    const sign = seconds >= 0 ? "+" : "\u2212";
    return make("span", seconds > 4 ? "over" : "under", sign + split(Math.floor(Math.abs(seconds))));
}

// Loading a line takes a second tap on the same button within a few seconds, so a finger brushing
// the list while scrolling loads nothing.
const confirmMs = 4000;
let armedLoad = null;

function disarmLoad() {
    if (!armedLoad) return;
    clearTimeout(armedLoad.timer);
    const { button, title } = armedLoad;
    armedLoad = null;
    button.classList.remove("armed");
    button.textContent = "Load";
    button.setAttribute("aria-label", "Load " + title);
}

function loadButton(line, position) {
    const button = make("button", "load", "Load");
    button.type = "button";
    button.setAttribute("aria-label", "Load " + line.title);
    button.addEventListener("click", () => {
        if (armedLoad && armedLoad.button === button) {
            disarmLoad();
            send("load", position, null, button);
            return;
        }
        disarmLoad();
        button.classList.add("armed");
        button.textContent = "Tap again to load";
        button.setAttribute("aria-label", "Tap again to load " + line.title);
        armedLoad = { button, title: line.title, timer: setTimeout(disarmLoad, confirmMs) };
    });
    return button;
}

function renderLines(list, s, withLoad) {
    if (armedLoad && list.contains(armedLoad.button)) disarmLoad();
    list.replaceChildren();
    s.segments.forEach((line, position) => {
        const item = make("li");
        const loaded = position === s.index;
        if (loaded) { item.classList.add("loaded"); item.setAttribute("aria-current", "true"); }
        const done = !loaded && hasActual(line);
        const mark = make("span", "mark" + (loaded ? " loaded" : ""), done ? "\u2713" : "");
        mark.setAttribute("aria-hidden", "true");
        const what = make("div", "what");
        if (loaded) what.appendChild(make("span", "sr", "Now: "));
        else if (done) what.appendChild(make("span", "sr", "Done: "));
        what.appendChild(make("div", "t", line.title));
        const caption = [line.speaker || "", line.startAt ? "at " + line.startAt : ""].filter((x) => x !== "");
        if (caption.length) what.appendChild(make("div", "cap", caption.join(" \u00b7 ")));
        const times = make("div", "times");
        times.appendChild(make("div", "planned", split(line.seconds)));
        if (hasActual(line)) {
            const diff = make("div", "diff");
            diff.appendChild(difference(line.actual - line.seconds));
            times.appendChild(diff);
        }
        item.append(mark, what, times);
        if (withLoad) {
            item.appendChild(loadButton(line, position));
        }
        list.appendChild(item);
    });
}

function renderReport(list, s) {
    list.replaceChildren();
    for (const entry of s.log.slice().reverse()) {
        if (!entry || typeof entry !== "object") continue;
        const item = make("li");
        const took = split(Math.floor(Math.max(0, entry.actual))) + " of " + split(Math.floor(Math.max(0, entry.planned)));
        const diff = make("span", "diff");
        diff.appendChild(difference(entry.actual - entry.planned));
        item.append(make("span", "t", entry.title), make("span", "took", took), diff);
        list.appendChild(item);
    }
}

// ---------------------------------------------------------------------------------------------
// The control panel.

const $ = (id) => document.getElementById(id);
const presets = [1, 2, 3, 5, 10, 15, 20, 30, 45, 60];
const msgColors = [["", "Plain"], ["red", "Red"], ["yellow", "Yellow"], ["green", "Green"], ["blue", "Blue"]];

// The message field keeps at most the characters the timer keeps, counted as it counts them, and
// shows how many there are.
function keepMessageLength() {
    const field = $("msg");
    const all = characters(field.value);
    if (all.length > longestMessage) {
        const caret = field.selectionEnd;
        field.value = all.slice(0, longestMessage).join("");
        if (caret !== null) field.setSelectionRange(Math.min(caret, field.value.length), Math.min(caret, field.value.length));
    }
    const count = Math.min(all.length, longestMessage);
    $("msgCount").textContent = count + " / " + longestMessage;
    $("msgCount").classList.toggle("full", count >= longestMessage);
}

// A length or time that cannot be read is answered beside its field, for the eye and for assistive
// technology, and the text stays for correction.
const lengthHelp = "Type a length such as 10 or 7:30 (at most 100 hours).";
const untilHelp = "Pick a time such as 11:30.";

function checkField(field, note, readable, help) {
    note.textContent = readable ? "" : help;
    note.hidden = readable;
    if (readable) {
        field.removeAttribute("aria-invalid");
        field.removeAttribute("aria-describedby");
    } else {
        field.setAttribute("aria-invalid", "true");
        field.setAttribute("aria-describedby", note.id);
    }
    return readable;
}

const panel = {
    built: false,
    quickKey: "",
    linesKey: "",

    build() {
        if (this.built) return;
        this.built = true;
        for (const button of $("modes").querySelectorAll("button"))
            button.addEventListener("click", () => send("mode", null, button.dataset.mode, button));
        // Start and Pause send what the page shows, never "toggle": a second press on a slow network
        // repeats the first instead of undoing it.
        $("toggle").addEventListener("click", () => send(net.state && net.state.running ? "pause" : "start", null, null, $("toggle")));
        $("reset").addEventListener("click", () => send("reset", null, null, $("reset")));
        $("blackout").addEventListener("click", () => send("blackout", net.state && net.state.blackout ? 0 : 1, null, $("blackout")));
        for (const m of presets) {
            const button = make("button", "", m + " min");
            button.type = "button";
            button.addEventListener("click", () => send("set", m * 60, null, button));
            $("presets").appendChild(button);
        }
        const setLength = () => {
            const seconds = rundownSeconds($("custom").value);
            if (!checkField($("custom"), $("customError"), seconds !== null, lengthHelp)) { $("custom").blur(); return; }
            send("set", seconds, null, $("setLength"));
            $("custom").value = "";
        };
        $("setLength").addEventListener("click", setLength);
        $("custom").addEventListener("keydown", (e) => {
            if (e.key !== "Enter") return;
            e.preventDefault();
            $("custom").blur(); // lets the single keys work again and closes a phone's keyboard
            setLength();
        });
        for (const button of document.querySelectorAll("#panel [data-add]"))
            button.addEventListener("click", () => send("add", Number(button.dataset.add), null, button));

        this.untilDefault();
        // The time as typed: the timer finds its next occurrence in its own time zone and calendar.
        $("setUntil").addEventListener("click", () => {
            if (!checkField($("untilTime"), $("untilError"), nextTime($("untilTime").value, now()) !== null, untilHelp)) return;
            send("until", null, $("untilTime").value, $("setUntil"));
        });
        // A sentence about the field goes as soon as what is typed can be read.
        $("custom").addEventListener("input", () => {
            if ($("custom").value === "" || rundownSeconds($("custom").value) !== null) checkField($("custom"), $("customError"), true);
        });
        $("untilTime").addEventListener("input", () => {
            $("untilTime").dataset.typed = "1";
            if (nextTime($("untilTime").value, now()) !== null) checkField($("untilTime"), $("untilError"), true);
        });

        const showMessage = () => {
            const text = $("msg").value;
            if (text === "") { $("msg").blur(); return; }
            send("message", null, text, $("show"));
        };
        $("msg").addEventListener("input", () => { keepMessageLength(); $("show").disabled = $("msg").value === ""; });
        $("msg").addEventListener("keydown", (e) => {
            if (e.key !== "Enter") return;
            e.preventDefault();
            $("msg").blur(); // lets the single keys work again and closes a phone's keyboard
            showMessage();
        });
        $("show").addEventListener("click", showMessage);
        $("clear").addEventListener("click", () => {
            send("clear", null, null, $("clear"));
            $("msg").value = "";
            keepMessageLength();
            $("show").disabled = true;
        });
        for (const [key, label] of msgColors) {
            const button = make("button", "", label);
            button.type = "button";
            button.dataset.color = key;
            button.addEventListener("click", () => send("msgcolor", null, key, button));
            $("colors").appendChild(button);
        }
        // A second tap on the switch within the repeat time is taken as part of the first.
        let lastFlash = null;
        $("flash").addEventListener("change", () => {
            const at = performance.now();
            if (lastFlash && at - lastFlash.at < repeatMs) { $("flash").checked = lastFlash.on; return; }
            lastFlash = { at, on: $("flash").checked };
            send("flash", lastFlash.on ? 1 : 0, null, $("flash"));
        });
        const seen = () => (net.state ? net.state.index : -1);
        $("prev").addEventListener("click", () => send("prev", null, null, $("prev"), seen()));
        $("next").addEventListener("click", () => send("next", null, null, $("next"), seen()));
    },

    // An hour from now on the timer's clock, until the operator types a time.
    untilDefault() {
        const field = $("untilTime");
        if (field.dataset.typed) return;
        const later = new Date((now() + zoneOffset(now()) + 3600) * 1000);
        field.value = pad2(later.getUTCHours()) + ":" + pad2(later.getUTCMinutes());
    },

    update() {
        const s = net.state, look = net.look;
        if (!s) return;
        for (const button of $("modes").querySelectorAll("button"))
            button.setAttribute("aria-pressed", String(button.dataset.mode === s.mode));
        $("toggle").disabled = s.mode === "until" || s.mode === "clock";
        $("toggleLabel").textContent = s.running ? "Pause" : "Start";
        $("iconPlay").toggleAttribute("hidden", s.running);
        $("iconPause").toggleAttribute("hidden", !s.running);
        $("blackoutLabel").textContent = s.blackout ? "Show" : "Blackout";
        $("blackout").classList.toggle("tinted", s.blackout);
        $("iconEye").toggleAttribute("hidden", !s.blackout);
        $("iconEyeSlash").toggleAttribute("hidden", s.blackout);
        $("lengthGroup").hidden = s.mode !== "down";
        if ($("untilGroup").hidden) this.untilDefault(); // never changed under the operator's eyes
        $("untilGroup").hidden = s.mode !== "until";
        $("clear").disabled = s.message === "";
        $("show").disabled = $("msg").value === "";
        for (const button of $("colors").querySelectorAll("button"))
            button.setAttribute("aria-pressed", String(button.dataset.color === s.msgColor));
        $("flash").checked = s.flash;

        const quick = look.quick.filter((x) => typeof x === "string");
        const quickKey = JSON.stringify(quick);
        if (quickKey !== this.quickKey) {
            this.quickKey = quickKey;
            $("quick").replaceChildren();
            for (const text of quick) {
                const button = make("button", "", text);
                button.type = "button";
                button.addEventListener("click", () => send("message", null, text, button));
                $("quick").appendChild(button);
            }
        }

        const count = s.segments.length;
        $("orderGroup").hidden = count === 0;
        $("orderNav").hidden = count === 0;
        $("prev").disabled = s.index < 1;
        $("next").disabled = s.index + 1 >= count;
        $("position").textContent = s.index < 0 ? "Not started" : (s.index + 1) + " of " + count + ": " + s.title;
        const line = loadedLine(s);
        $("notes").hidden = !(line && line.notes);
        $("notes").textContent = line && line.notes ? "Notes: " + line.notes : "";
        const linesKey = JSON.stringify([s.segments, s.index]);
        if (linesKey !== this.linesKey) {
            this.linesKey = linesKey;
            renderLines($("panelLines"), s, true);
        }
    },

    tick(at) {
        const s = net.state;
        if (!s) return;
        const text = scheduleText(s, at);
        $("scheduleLine").hidden = text === null;
        if ($("scheduleText").textContent !== (text || "")) $("scheduleText").textContent = text || "";
    },
};

// The panel's single keys, with no modifier and only while no text field has the focus; each acts
// only while its button is on screen and enabled.
const keyButtons = {
    " ": "toggle", r: "reset", R: "reset", b: "blackout", B: "blackout", c: "clear", C: "clear",
    ArrowLeft: "prev", ArrowRight: "next",
};

// A control reached with the keyboard keeps Space and Enter for itself. A button clicked with the
// mouse also holds the focus, but without a visible focus ring, and there Space stays Start / Pause.
// How the focus came is noted when it comes: any key pressed later makes it look keyboard-made.
let focusFromKeyboard = false;
document.addEventListener("focusin", (e) => { focusFromKeyboard = e.target.matches(":focus-visible"); });

function keyboardOnControl() {
    const el = document.activeElement;
    if (!el || el === document.body || !focusFromKeyboard) return false;
    return el.matches("button, a[href], summary, select, input[type='checkbox'], input[type='radio']");
}

function typingInField() {
    const el = document.activeElement;
    if (!el) return false;
    if (el.isContentEditable || el.tagName === "TEXTAREA" || el.tagName === "SELECT") return true;
    return el.tagName === "INPUT" && !["checkbox", "radio", "button", "submit", "reset"].includes(el.type);
}

// ---------------------------------------------------------------------------------------------
// Keeping a phone's screen on while the display is shown: the wake lock where the browser offers
// it, otherwise a tiny silent video made on the spot and started by the first touch.

const wake = {
    lock: null, video: null,
    async acquire() {
        if (!("wakeLock" in navigator) || document.hidden) return false;
        try {
            this.lock = await navigator.wakeLock.request("screen");
            this.lock.addEventListener("release", () => { this.lock = null; });
            return true;
        } catch (e) {
            return false;
        }
    },
    startVideo() {
        if (this.video) { this.video.play().catch(() => {}); return; }
        const canvas = document.createElement("canvas");
        canvas.width = canvas.height = 16;
        if (!canvas.captureStream) return;
        const paint = canvas.getContext("2d");
        let flip = false;
        const frame = () => { flip = !flip; paint.fillStyle = flip ? "#010101" : "#000000"; paint.fillRect(0, 0, 16, 16); };
        frame();
        setInterval(frame, 1000);
        const video = document.createElement("video");
        video.muted = true;
        video.loop = true;
        video.playsInline = true;
        video.setAttribute("playsinline", "");
        video.setAttribute("muted", "");
        video.setAttribute("aria-hidden", "true");
        video.style.cssText = "position:fixed;left:0;bottom:0;width:2px;height:2px;opacity:0.01;pointer-events:none;";
        video.srcObject = canvas.captureStream(1);
        document.body.appendChild(video);
        this.video = video;
        video.play().catch(() => {});
    },
    // Without a wake lock (a phone on a LAN address is not a secure context) the video can only start
    // from a touch, so the display asks for one until it comes.
    hint(shown) { $("wakeHint").hidden = !shown; },
    onGesture() {
        if (this.lock) return;
        if (this.video) { this.video.play().catch(() => {}); return; }
        // The video starts inside the gesture itself: browsers allow playback only there.
        if (!("wakeLock" in navigator)) { this.startVideo(); this.hint(false); return; }
        this.acquire().then((ok) => { if (!ok) this.startVideo(); this.hint(false); });
    },
    async begin() {
        const first = () => this.onGesture();
        for (const type of ["pointerdown", "keydown", "touchend"]) document.addEventListener(type, first, { passive: true });
        document.addEventListener("visibilitychange", async () => {
            if (document.hidden) return;
            if (this.video) this.video.play().catch(() => {});
            else if (!this.lock && !(await this.acquire())) this.hint(true);
        });
        if (!(await this.acquire()) && !this.video) this.hint(true);
    },
};

// ---------------------------------------------------------------------------------------------
// Views.

const path = location.pathname;
const view = path === "/control" ? "control" : path === "/agenda" ? "agenda" : "display";

const ui = {
    faces: [],
    sheetOpen: false,

    // Where the code form and the panel live: in the page on /control, in the side sheet on the
    // display and the running-order page.
    slot() { return view === "control" ? $("controlSlot") : $("sheetSlot"); },

    askCode(error) {
        const form = $("codeForm");
        this.slot().appendChild(form);
        form.hidden = false;
        $("panel").hidden = true;
        $("codeCancel").hidden = view === "control";
        $("codeError").textContent = error;
        if (view !== "control") this.openSheet();
        $("code").value = "";
        if (!error || view === "control") $("code").focus();
        if (view === "agenda") agenda.update();
    },

    showPanel() {
        panel.build();
        const p = $("panel");
        this.slot().appendChild(p);
        $("codeForm").hidden = true;
        p.hidden = false;
        panel.update();
        if (view !== "control") this.openSheet();
        if (view === "agenda") agenda.update();
    },

    // The display's Control button would lie under the open sheet, so the sheet's own Close takes
    // its place, and the focus moves with it.
    openSheet() {
        const fromButton = document.activeElement === $("controlButton");
        $("sheet").hidden = false;
        this.sheetOpen = true;
        showSheetButtons();
        if (fromButton) $("sheetClose").focus();
    },
    closeSheet() {
        const inside = $("sheet").contains(document.activeElement);
        $("sheet").hidden = true;
        this.sheetOpen = false;
        if (inside) document.activeElement.blur();
        showSheetButtons();
    },

    openControl() {
        if (storedCode()) this.showPanel();
        else this.askCode("");
    },

    panelShown() { return !$("panel").hidden && (view === "control" || this.sheetOpen); },
};

$("codeForm").addEventListener("submit", async (e) => {
    e.preventDefault();
    const code = $("code").value.trim();
    if (!/^\d{6}$/.test(code)) { $("codeError").textContent = "The code has six digits."; return; }
    $("codeOpen").disabled = true;
    const result = await checkCode(code);
    $("codeOpen").disabled = false;
    if (result === "ok") {
        keepCode(code);
        $("codeError").textContent = "";
        ui.showPanel();
    } else {
        $("codeError").textContent = result;
        $("code").select();
    }
});
$("codeCancel").addEventListener("click", () => ui.closeSheet());
$("sheetClose").addEventListener("click", () => ui.closeSheet());

// The focused control is never left under a bar that stays in place while its page or sheet
// scrolls: it is scrolled clear of them, with a little room to spare for the focus ring.
function stuck(el) {
    return !!el && el.getClientRects().length > 0 && getComputedStyle(el).position === "sticky";
}

function keepInView(el) {
    if (!(el instanceof Element) || el === document.body || el.closest(".topbar, .dock, .sheet-head")) return;
    const sheet = el.closest("#sheet");
    const head = sheet ? sheet.querySelector(".sheet-head") : $("topbar");
    const dock = $("dock");
    const sameScroller = sheet ? sheet.contains(dock) : !$("sheet").contains(dock);
    const top = stuck(head) ? head.getBoundingClientRect().bottom : 0;
    const bottom = sameScroller && stuck(dock) ? dock.getBoundingClientRect().top : innerHeight;
    const room = 6;
    const r = el.getBoundingClientRect();
    let by = 0;
    if (r.top < top + room) by = r.top - top - room;
    else if (r.bottom > bottom - room) by = Math.min(r.bottom - bottom + room, r.top - top - room);
    if (by === 0) return;
    if (sheet) sheet.scrollTop += by;
    else window.scrollBy(0, by);
}

// Only a focus that shows: a button pressed with the mouse also takes the focus, and scrolling it
// away from under the pointer before the button is let go would lose the click. Again after the
// browser's own scrolling to the focus, which may leave it under a bar.
document.addEventListener("focusin", (e) => {
    if (!(e.target instanceof Element) || !e.target.matches(":focus-visible")) return;
    keepInView(e.target);
    requestAnimationFrame(() => { if (document.activeElement === e.target) keepInView(e.target); });
});

let controlArmed = false;
document.addEventListener("keydown", (e) => {
    if (e.key === "Control") { controlArmed = !e.repeat; return; }
    controlArmed = false;
    if (e.key === "Escape" && ui.sheetOpen) { ui.closeSheet(); return; }
    if (!ui.panelShown() || e.ctrlKey || e.metaKey || e.altKey || e.shiftKey || typingInField()) return;
    const id = keyButtons[e.key];
    if (!id) return;
    if ((e.key === " " || e.key === "Enter") && keyboardOnControl()) return;
    const button = $(id);
    if (!button || button.disabled || button.getClientRects().length === 0) return;
    e.preventDefault();
    button.click();
});
document.addEventListener("keyup", (e) => {
    if (e.key === "Control" && controlArmed && view !== "control" && !typingInField()) {
        controlArmed = false;
        if (ui.sheetOpen) ui.closeSheet(); else ui.openControl();
    }
});

// The buttons that open the sheet say whether it is open; the running order's own button also says
// whether the code is still to be typed.
function showSheetButtons() {
    for (const button of [$("controlButton"), $("agendaControl")]) button.setAttribute("aria-expanded", String(ui.sheetOpen));
    if (view === "display") $("controlButton").hidden = ui.sheetOpen;
    const label = ui.sheetOpen ? "Close the controls" : storedCode() ? "Open the controls" : "Enter the control code";
    if ($("agendaControl").textContent !== label) $("agendaControl").textContent = label;
}

$("agendaControl").addEventListener("click", () => { if (ui.sheetOpen) ui.closeSheet(); else ui.openControl(); });

const agenda = {
    linesKey: "",
    shownIndex: -1,
    update() {
        const s = net.state;
        if (!s) return;
        const code = storedCode();
        $("orderTools").hidden = !code;
        showSheetButtons();
        if (!code) showOrderNote("");
        $("exportOrder").href = "/export?code=" + encodeURIComponent(code);
        const key = JSON.stringify([s.segments, s.index, s.log, !!code]);
        if (key === this.linesKey) return;
        this.linesKey = key;
        renderLines($("agendaLines"), s, !!storedCode());
        if (s.index !== this.shownIndex) {
            // The current line comes into view whenever it changes, not on every poll, so reading
            // further down the list is not interrupted.
            this.shownIndex = s.index;
            const item = $("agendaLines").children[s.index];
            const r = item ? item.getBoundingClientRect() : null;
            if (r && (r.top < 0 || r.bottom > innerHeight)) item.scrollIntoView({ block: "center" });
        }
        const count = s.segments.length;
        const total = s.segments.reduce((sum, line) => sum + (Number(line.seconds) || 0), 0);
        $("agendaTotal").textContent = count ? count + " lines, " + split(total) + " in total." : "";
        $("agendaEmpty").hidden = count !== 0;
        $("reportSection").hidden = s.log.length === 0;
        renderReport($("report"), s);
    },
    tick(at) {
        const s = net.state, look = net.look;
        if (!s) return;
        const time = timeText(s, at, net.utcOffset);
        if ($("agendaTime").textContent !== time) $("agendaTime").textContent = time;
        const ph = phase(s, at);
        $("agendaTime").style.color = hexColor({ normal: look.normalHex, warn: look.warnHex, danger: look.dangerHex, over: look.overHex }[ph]);
        const title = s.title + (s.speaker ? " \u2013 " + s.speaker : "");
        if ($("agendaTitle").textContent !== title) $("agendaTitle").textContent = title;
        const schedule = scheduleText(s, at);
        $("agendaSchedule").hidden = schedule === null;
        if ($("agendaSchedule").textContent !== (schedule || "")) $("agendaSchedule").textContent = schedule || "";
        $("agendaSchedule").className = "schedule " + (overUnder(s, at) > 4 ? "over" : "");
    },
};

// ---------------------------------------------------------------------------------------------
// Running orders in and out, for someone with the code: a spreadsheet's CSV is appended at the end
// of the running order, and the running order with the times taken comes back as a CSV file. The
// outcome is shown just below the two buttons, where the hand is.

const largestImport = 262144; // the most the timer takes in one request
const fileTimeoutMs = 15000;
const tooLarge = "That file is too large. A running order file can have at most 256 KB.";
const unreadableFile = "That file could not be read.";

function showOrderNote(text, done) {
    const bar = $("orderNote");
    if (bar.textContent !== text) bar.textContent = text;
    bar.classList.toggle("done", !!done);
    bar.hidden = text === "";
}

// The code opened this page's controls before, so the timer was restarted with a new one.
function orderCodeRefused() {
    forgetCode();
    showOrderNote("");
    ui.askCode(codeChanged);
}

// Runs one request for `control`, which shows that it is on its way, with the stored code.
async function withCode(control, work) {
    const code = storedCode();
    if (!code) { ui.askCode(""); return; }
    if (control.getAttribute("aria-busy") === "true") return;
    control.setAttribute("aria-busy", "true");
    const abort = new AbortController();
    const guard = setTimeout(() => abort.abort(), fileTimeoutMs);
    try {
        await work(code, abort.signal);
    } catch (e) {
        showOrderNote(unreachable);
    } finally {
        clearTimeout(guard);
        control.removeAttribute("aria-busy");
    }
}

async function importOrder(file) {
    if (!file) return;
    if (file.size > largestImport) { showOrderNote(tooLarge); return; }
    let bytes;
    try {
        bytes = await file.arrayBuffer();
    } catch (e) {
        showOrderNote(unreadableFile);
        return;
    }
    await withCode($("importOrder"), async (code, signal) => {
        const reply = await fetch("/import?code=" + encodeURIComponent(code), {
            method: "POST", body: bytes, headers: { "Content-Type": "text/plain" }, cache: "no-store", signal,
        });
        if (reply.status === 403) { orderCodeRefused(); return; }
        if (reply.status === 429) { showOrderNote(lockedOut); return; }
        const answer = await reply.json().catch(() => null);
        if (!answer || typeof answer.message !== "string") { showOrderNote(unreachable); return; }
        showOrderNote(answer.message, answer.ok === true);
        if (answer.ok === true) pollSoon();
    });
}

async function exportOrder() {
    await withCode($("exportOrder"), async (code, signal) => {
        const reply = await fetch("/export?code=" + encodeURIComponent(code), { cache: "no-store", signal });
        if (reply.status === 403) { orderCodeRefused(); return; }
        if (reply.status === 429) { showOrderNote(lockedOut); return; }
        if (!reply.ok) { showOrderNote(unreachable); return; }
        const url = URL.createObjectURL(await reply.blob());
        const save = make("a");
        save.href = url;
        save.download = "Running order.csv";
        document.body.appendChild(save);
        save.click();
        save.remove();
        setTimeout(() => URL.revokeObjectURL(url), 60000);
        showOrderNote("");
    });
}

$("importOrder").addEventListener("click", () => {
    if (!storedCode()) { ui.askCode(""); return; }
    $("importFile").click();
});
$("importFile").addEventListener("change", () => {
    const file = $("importFile").files[0];
    $("importFile").value = ""; // choosing the same file again imports it again
    importOrder(file);
});
$("exportOrder").addEventListener("click", (e) => {
    e.preventDefault();
    exportOrder();
});

function frame() {
    const at = now();
    const s = net.state;
    if (s) {
        for (const face of ui.faces) face.draw(s, net.look, at);
        if (panel.built) panel.tick(at);
        if (view === "agenda") agenda.tick(at);
    }
    // An open stream is a live connection even while nothing changes.
    const down = !following() && performance.now() - net.lastOk > 3000;
    if ($("badge").hidden === down) $("badge").hidden = !down;
}


net.listeners.push(() => {
    frame();
    if (panel.built) panel.update();
    if (view === "agenda") agenda.update();
});

function start() {
    if (view === "display") {
        document.title = "Velmora";
        // The timer face is the page's main content, so assistive technology finds it as such.
        $("stage").hidden = false;
        ui.faces.push(new Face($("stage"), true));
        const button = $("controlButton");
        button.hidden = false;
        button.addEventListener("click", () => { if (ui.sheetOpen) ui.closeSheet(); else ui.openControl(); });
        // The button fades away when nobody touches the page, so an idle display shows only the timer.
        let idleTimer = 0;
        const wakeUp = () => {
            button.classList.remove("idle");
            document.body.classList.remove("idle");
            clearTimeout(idleTimer);
            idleTimer = setTimeout(() => { button.classList.add("idle"); document.body.classList.add("idle"); }, 4000);
        };
        for (const type of ["pointermove", "pointerdown", "keydown"]) document.addEventListener(type, wakeUp, { passive: true });
        wakeUp();
        wake.begin();
    } else {
        $("topbar").hidden = false;
        const here = view === "control" ? $("navControl") : $("navAgenda");
        here.setAttribute("aria-current", "page");
        document.body.style.background = "#0b0b0d";
        if (view === "control") {
            document.title = "Velmora \u2013 Control";
            $("controlPage").hidden = false;
            ui.faces.push(new Face($("preview"), false));
            ui.openControl();
        } else {
            document.title = "Velmora \u2013 Running order";
            $("agendaPage").hidden = false;
        }
    }
    window.addEventListener("resize", () => { for (const face of ui.faces) face.layoutKey = ""; });
    poll();
    // Another tab of this browser that holds the stream says so within a second.
    if (net.channel) setTimeout(openStream, 1100); else openStream();
    // Ten redraws a second at most, as the stage display does: every text shown changes by whole
    // seconds or half seconds, and a phone on a lectern runs on its battery.
    setInterval(frame, 100);
    frame();
}

start();
