// The program's string table in the browser's language, as the window words it.

let table = {};
let language = "en";

export async function loadTexts() {
  const asked = navigator.language || "en";
  const answer = await fetch("texts.json?lang=" + encodeURIComponent(asked), { cache: "no-cache" });
  if (!answer.ok) return;
  const body = await answer.json();
  table = body.texts || {};
  language = body.language || "en";
  document.documentElement.lang = language;
}

export function lang() {
  return language;
}

// The text of `key`, its {0}, {1}, ... filled in one pass.
export function text(key, ...values) {
  const template = Object.prototype.hasOwnProperty.call(table, key) ? table[key] : key;
  return template.replace(/\{(\d+)\}/g, (whole, index) =>
    index < values.length ? String(values[index]) : whole);
}

// A time as the panel shows it: with seconds, without the zone.
export function timeText(iso) {
  const time = new Date(iso);
  if (Number.isNaN(time.getTime())) return "";
  return time.toLocaleTimeString(language, { hour: "2-digit", minute: "2-digit", second: "2-digit" });
}

// Who made a change, from a change message's "source".
export function sourceText(source) {
  const kinds = {
    panel: "SourcePanelText", kelmctl: "SourceKelmctlText", osc: "SourceOscText",
    preset: "SourcePresetText", api: "SourceApiText",
  };
  const kind = (name) => text(kinds[name] || "SourceElsewhereText");
  if (!source) return kind("elsewhere");
  if (source.kind === "preset") return text("SourcePresetViaText", source.detail || "", kind(source.via));
  if (!source.detail) return kind(source.kind);
  return text("SourceDetailText", kind(source.kind), source.detail);
}
