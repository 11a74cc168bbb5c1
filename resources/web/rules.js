// ---------------------------------------------------------------------------------------------
// The timer's rules, as the timer program has them, so that a phone and the stage display never
// disagree by a second: remaining time, phase, over/under, the schedule text, the time texts,
// typed lengths, times of day and the characters a message keeps. Pure functions of a state and
// an instant (seconds, floating point); tests/data/time_rules.json holds the cases the program and
// this file must both meet. Node loads this file on its own for those tests.

const pad2 = (n) => (n < 10 ? "0" : "") + n;

function usedTime(s, now) {
    let since = s.running ? now - s.startedAt : 0;
    if (!(since > 0)) since = 0; // a start in the future, or no number, counts as nothing
    return s.banked + since;
}

function remaining(s, now) {
    return s.mode === "until" ? s.targetAt - now : s.duration - usedTime(s, now);
}

function progress(s, now) {
    if (s.mode !== "down" || !(s.duration > 0)) return 0;
    return Math.min(1, Math.max(0, usedTime(s, now) / s.duration));
}

// The more urgent phase owns its boundary; last call is tested before the warning.
function phase(s, now) {
    if (s.mode === "up" || s.mode === "clock") return "normal";
    const r = remaining(s, now);
    if (Number.isNaN(r)) return "normal";
    if (r <= 0) return "over";
    if (r <= s.dangerAt) return "danger";
    if (r <= s.warnAt) return "warn";
    return "normal";
}

const loadedLine = (s) =>
    Number.isInteger(s.index) && s.index >= 0 && s.index < s.segments.length ? s.segments[s.index] : null;
const hasActual = (line) => typeof line.actual === "number";

// Positive when the running order is behind plan.
function overUnder(s, now) {
    let d = 0;
    for (const line of s.segments) if (hasActual(line)) d += line.actual - line.seconds;
    const line = loadedLine(s);
    if (line && !hasActual(line) && s.mode === "down") {
        const r = remaining(s, now);
        if (r <= 0) d += -r;
    }
    return d;
}

function scheduleText(s, now) {
    const anyFinished = s.segments.some(hasActual);
    if (!anyFinished && !(s.index >= 0 && remaining(s, now) < 0)) return null;
    const d = overUnder(s, now);
    if (Math.abs(d) < 5) return "On time";
    if (d > 0) return split(Math.floor(d)) + " behind";
    return split(Math.floor(-d)) + " ahead";
}

function split(seconds) {
    const s = Math.max(0, Math.trunc(seconds)) || 0;
    if (s < 3600) return Math.floor(s / 60) + ":" + pad2(s % 60);
    return Math.floor(s / 3600) + ":" + pad2(Math.floor((s % 3600) / 60)) + ":" + pad2(s % 60);
}

// Never 0:00 while time is left; over time counts up behind a plus sign.
function countdown(x) {
    return x > 0 ? split(Math.ceil(x)) : "+" + split(Math.floor(-x));
}

function minutes(x, roundUp) {
    const v = x < 0 || Number.isNaN(x) ? 0 : x;
    const m = roundUp ? Math.ceil(v / 60) : Math.floor(v / 60);
    if (m < 60) return m + " min";
    return Math.floor(m / 60) + " h " + pad2(m % 60);
}

// Times of day are read off the timer's clock: `utcOffset` is its offset from UTC in seconds (the
// browser's own zone when it is not known), so every device shows the same time as the stage.
const shortClock = new Intl.DateTimeFormat(undefined, { timeStyle: "short", timeZone: "UTC" });
const mediumClock = new Intl.DateTimeFormat(undefined, { timeStyle: "medium", timeZone: "UTC" });
function clockText(now, withSeconds, utcOffset) {
    const offset = Number.isFinite(utcOffset) ? utcOffset : -new Date(now * 1000).getTimezoneOffset() * 60;
    return (withSeconds ? mediumClock : shortClock).format(new Date((now + offset) * 1000));
}

function timeText(s, now, utcOffset) {
    switch (s.mode) {
    case "up": {
        const used = usedTime(s, now);
        return s.showSeconds ? split(Math.floor(Math.max(0, used))) : minutes(used, false);
    }
    case "clock":
        return clockText(now, s.showSeconds, utcOffset);
    default: {
        const r = remaining(s, now);
        if (s.showSeconds) return countdown(r);
        return r > 0 ? minutes(r, true) : "+" + minutes(-r, false);
    }
    }
}

// A length typed by a person: "10" is ten minutes (decimal, up to 6000), "7:30" minutes and
// seconds, "1:02:03" hours, minutes and seconds; at most 100 hours; a minus sign is never a length.
const edgeSpace = /^[\t\p{Zs}]+|[\t\p{Zs}]+$/gu;
const decimalNumber = /^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?$/;
const hexNumber = /^([+-]?)0[xX]([0-9a-fA-F]*)(?:\.([0-9a-fA-F]*))?(?:[pP]([+-]?\d+))?$/;

function cNumber(text) {
    if (decimalNumber.test(text)) return Number(text);
    const hex = hexNumber.exec(text);
    if (hex && (hex[2] + (hex[3] || "")).length > 0) {
        const digits = hex[2] + (hex[3] || "");
        let value = 0;
        for (const c of digits) value = value * 16 + parseInt(c, 16);
        value *= Math.pow(2, (hex[4] ? parseInt(hex[4], 10) : 0) - 4 * (hex[3] || "").length);
        return hex[1] === "-" ? -value : value;
    }
    return null; // infinities and not-a-number are out of range anyway
}

function rundownSeconds(input) {
    const text = String(input).replace(edgeSpace, "");
    if (text === "") return null;
    const pieces = text.split(":");
    if (pieces.length === 1) {
        const m = cNumber(text);
        if (m === null || !(m >= 0 && m <= 6000) || Object.is(m, -0)) return null;
        return Math.round(m * 60);
    }
    if (pieces.length > 3) return null;
    let total = 0;
    for (const piece of pieces) {
        if (!/^\+?\d+$/.test(piece)) return null;
        const value = Number(piece.replace("+", ""));
        if (value > 99999) return null;
        total = total * 60 + value;
    }
    return total > 360000 ? null : total;
}

// The local instant of h:m on the given calendar day. A time skipped when clocks go forward gives
// the first existing minute after it; a time that exists twice gives the earlier one.
function localInstant(year, month, day, h, m) {
    let t = new Date(year, month, day, h, m, 0, 0).getTime();
    const got = new Date(t);
    if (got.getHours() !== h || got.getMinutes() !== m) {
        const wanted = h * 60 + m;
        for (let i = 0; i < 240; ++i) {
            const before = new Date(t - 60000);
            if (before.getDate() !== got.getDate() || before.getHours() * 60 + before.getMinutes() < wanted) break;
            t -= 60000;
        }
    }
    return t / 1000;
}

// The next instant strictly after now at which the local clock shows "HH:MM".
function nextTime(hhmm, now) {
    const parts = /^(\d{1,2}):(\d{2})/.exec(hhmm || "");
    if (!parts) return null;
    const h = Number(parts[1]), m = Number(parts[2]);
    if (h > 23 || m > 59) return null;
    const today = new Date(now * 1000);
    const t = localInstant(today.getFullYear(), today.getMonth(), today.getDate(), h, m);
    if (t > now) return t;
    return localInstant(today.getFullYear(), today.getMonth(), today.getDate() + 1, h, m);
}

// ---------------------------------------------------------------------------------------------
// The state document, with every key given a usable value even when a key is missing.

const defaultLook = {
    normalHex: "FFFFFF", warnHex: "FFC400", dangerHex: "FF5A36", overHex: "FF2D2D", backHex: "000000",
    quick: ["Wrap up", "5 minutes left", "Speak up", "Slow down", "Time is up"], logoRev: 0, font: "rounded",
};
const defaultState = {
    mode: "down", duration: 600, running: false, startedAt: 0, banked: 0, warnAt: 120, dangerAt: 30, title: "",
    message: "", flash: false, segments: [], index: -1, autoNext: false, rev: 0, blackout: false, msgColor: "",
    targetAt: 0, showSeconds: true, showClock: false, showNext: true, showSchedule: true, chime: true,
    autoSchedule: false, speaker: "", log: [],
};

function tidy(value, defaults) {
    const out = Object.assign({}, defaults);
    if (value && typeof value === "object") {
        for (const key of Object.keys(defaults)) {
            const v = value[key];
            if (v !== undefined && v !== null && typeof v === typeof defaults[key] &&
                Array.isArray(v) === Array.isArray(defaults[key])) out[key] = v;
        }
    }
    return out;
}

// The state as the page uses it: every key of the document that is missing or of the wrong type
// takes its default, and only objects count as lines.
function readState(value) {
    const s = tidy(value, defaultState);
    s.segments = s.segments.filter((x) => x && typeof x === "object");
    if (!(Number.isInteger(s.index) && s.index >= 0 && s.index < s.segments.length)) s.index = -1;
    return s;
}

// User-perceived characters (extended grapheme clusters), counted as the timer counts them: an
// accented letter, a flag or a family emoji is one character however many code units it takes.
const graphemes = typeof Intl === "object" && Intl.Segmenter ? new Intl.Segmenter("en", { granularity: "grapheme" }) : null;
const characters = (text) => (graphemes ? Array.from(graphemes.segment(text), (piece) => piece.segment) : Array.from(text));
const longestMessage = 200;

// The first `count` characters of a text, as the timer keeps them of a longer message.
function firstCharacters(text, count) {
    const all = characters(text);
    return all.length <= count ? text : all.slice(0, count).join("");
}

if (typeof module === "object" && module && module.exports) {
    module.exports = {
        usedTime, remaining, progress, phase, overUnder, scheduleText, split, countdown, minutes, timeText,
        rundownSeconds, nextTime, characters, firstCharacters, longestMessage, readState, defaultState, defaultLook, tidy,
    };
}
