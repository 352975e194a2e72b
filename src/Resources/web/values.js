// Field values as the window shows them.

import { lang, text } from "./texts.js";

// The lists' order: as the window's boxes list them.
export const INPUTS = ["phantom", "mic", "line"];
export const MODES = ["intelligent", "momentary", "latching", "cough", "always-on", "always-off"];

export const FIELD_LABELS = {
  gain_db: "KelmPanel.labelGain.text",
  gain_raw: "KelmPanel.labelGain.text",
  input: "KelmPanel.comboInputSel.accessibleName",
  manual_input: "KelmPanel.manualInputControl.text",
  talkback_mode: "KelmPanel.comboTalkbackMode.accessibleName",
  program_mode: "KelmPanel.comboProgramMode.accessibleName",
  talkback_mutes_program: "KelmPanel.talkbackMutes.accessibleName",
  program_mutes_talkback: "KelmPanel.programMutes.accessibleName",
  feedback_pot_limited: "KelmPanel.switchFeedback.text",
  cue_pot_limited: "KelmPanel.switchCue.text",
  talkback: "FieldTalkbackText",
  program: "FieldProgramText",
};

export function gainFigure(db) {
  if (typeof db !== "number") return text("NoValueText");
  return new Intl.NumberFormat(lang(), { minimumFractionDigits: 1, maximumFractionDigits: 1 }).format(db);
}

// A typed figure in dB, with a point or a comma; NaN when it is none.
export function parseGain(typed) {
  const cleaned = typed.trim().replace(/\u2212/g, "-").replace(",", ".").replace(/\s*dB$/i, "");
  if (!/^[+-]?(\d+(\.\d*)?|\.\d+)$/.test(cleaned)) return NaN;
  return Number(cleaned);
}

// A value of a change message ("before", "after") in the window's words.
export function valueText(field, value) {
  if (field === "gain_db" || field === "gain_raw") {
    const db = Number(value);
    return Number.isNaN(db) ? value : text("ValueGainText", gainFigure(db));
  }
  if (field === "input") {
    const index = INPUTS.indexOf(value);
    return index < 0 ? value : text("KelmPanel.comboInputSel.item" + index);
  }
  if (field === "talkback_mode" || field === "program_mode") {
    const index = MODES.indexOf(value);
    const list = field === "talkback_mode" ? "comboTalkbackMode" : "comboProgramMode";
    return index < 0 ? value : text("KelmPanel." + list + ".item" + index);
  }
  if (value === "on" || value === "true") return text("ValueOnText");
  if (value === "off" || value === "false") return text("ValueOffText");
  return value;
}
