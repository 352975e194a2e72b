// One unit's control panel: the window's controls and rules. A change goes
// only from a deliberate act (a click, a choice in a list, Enter or leaving
// the gain box after typing); loading, closing, scrolling and the unit's own
// reports send nothing.

import { ButtonPress } from "./buttons.js";
import { el, setText } from "./dom.js";
import { INPUTS, MODES, gainFigure, parseGain } from "./values.js";
import { text, timeText } from "./texts.js";
import { unitPath } from "./units.js";

// The window's meter: four LEDs lit above these levels, named by these marks.
const METER_THRESHOLDS = [250432, 499677, 996987, 1989252];
const METER_MARKS = ["\u221212", "\u22126", "0", "+6"];

const SWITCHES = [
  ["manual_input", "KelmPanel.manualInputControl.text", "KelmPanel.manualInputControl.toolTip"],
  ["feedback_pot_limited", "KelmPanel.switchFeedback.text", "KelmPanel.switchFeedback.toolTip"],
  ["cue_pot_limited", "KelmPanel.switchCue.text", "KelmPanel.switchCue.toolTip"],
];

export class Panel {
  // app: {connection, units, ownChange(id, field), closePanel(id)}
  constructor(app, unit) {
    this.app = app;
    this.id = unit.id;
    this.closing = false;
    this.rows = new Map();
    this.controls = [];
    this.presses = {};
    this.element = el("article", { className: "panel", "data-unit": unit.id });
    this.build();
    this.show(unit);
  }

  build() {
    const header = el("header", { className: "panel-header" });
    this.name = el("h3", { className: "panel-name" });
    this.warning = el("span", { className: "warning", "aria-label": text("KelmPanel.textWarningIcon.accessibleName"), text: "⚠" });
    this.state = el("p", { className: "alive-state", role: "status" });
    const close = el("button", {
      type: "button", className: "close", text: "✕",
      title: text("KelmPanel.buttonClose.toolTip"), "aria-label": text("KelmPanel.buttonClose.accessibleName"),
    });
    close.addEventListener("click", () => this.app.closePanel(this.id));
    header.append(this.warning, this.name, close);
    this.element.append(header, this.state);

    this.meterLeds = METER_THRESHOLDS.map((_, index) => el("span", { className: "meter-led step" + index }));
    this.meter = el("div", { className: "meter", role: "meter", "aria-valuemin": 0, "aria-valuemax": 4,
      "aria-label": text("KelmPanel.meter.accessibleName"), title: text("KelmPanel.meter.toolTip") }, this.meterLeds);
    this.element.append(this.meter);
    this.element.append(this.gainRow());
    const input = this.select("input", INPUTS, "KelmPanel.comboInputSel.item", "KelmPanel.labelInputSel.text",
      "KelmPanel.comboInputSel.toolTip");
    this.element.append(input);
    this.element.append(this.switchRow(...SWITCHES[0]));
    this.element.append(this.buttonGroup("talkback", "KelmPanel.butTalkback", "comboTalkbackMode",
      "talkback_mutes_program", "KelmPanel.talkbackMutes"));
    this.element.append(this.buttonGroup("program", "KelmPanel.butProgram", "comboProgramMode",
      "program_mutes_talkback", "KelmPanel.programMutes"));

    const settings = el("details", { className: "unit-settings" }, [
      el("summary", { text: text("DeviceSettingsText"), title: text("OpenDeviceSettingsTooltip") }),
    ]);
    settings.append(this.switchRow(...SWITCHES[1]), this.switchRow(...SWITCHES[2]));
    this.info = el("dl", { className: "info" });
    const info = el("details", { className: "unit-info" }, [
      el("summary", { text: text("DeviceInfoText"), title: text("OpenInfoTooltip") }), this.info,
    ]);
    this.element.append(settings, info);
  }

  row(field, children) {
    const mark = el("span", { className: "mark", "aria-hidden": "true" });
    const row = el("div", { className: "row", "data-field": field }, [...children, mark]);
    this.rows.set(field, { row, mark, unconfirmed: false, elsewhere: "" });
    return row;
  }

  control(element) {
    this.controls.push(element);
    return element;
  }

  gainRow() {
    const id = "gain-" + this.id;
    this.gain = this.control(el("input", {
      id, type: "text", inputmode: "decimal", autocomplete: "off", className: "gain",
      title: text("KelmPanel.gainText.toolTip"), "aria-label": text("KelmPanel.gainDial.accessibleName"),
    }));
    const down = this.control(el("button", { type: "button", className: "step", text: "−", "aria-label": text("WebGainDownName") }));
    const up = this.control(el("button", { type: "button", className: "step", text: "+", "aria-label": text("WebGainUpName") }));
    down.addEventListener("click", () => this.step(-1));
    up.addEventListener("click", () => this.step(1));
    this.gain.addEventListener("keydown", (event) => {
      if (event.key === "Enter") {
        event.preventDefault();
        this.commitGain();
      } else if (event.key === "Escape" && this.gainTyped()) {
        event.preventDefault();
        this.restoreGain();
      }
    });
    // Leaving the box for another part of the page takes the figure; the
    // window or tab losing the focus (another app, the tab closing) does not.
    this.gain.addEventListener("blur", () => {
      if (this.closing || !document.hasFocus() || document.visibilityState !== "visible") return;
      if (this.gainTyped()) this.commitGain();
    });
    return this.row("gain_db", [
      el("label", { for: id, text: text("KelmPanel.labelGain.text") }), down, this.gain,
      el("span", { className: "unit-label", text: text("KelmPanel.labelDb.text") }), up,
    ]);
  }

  shownGain() {
    return gainFigure(this.unit && this.unit.status_valid ? this.unit.gain_db : undefined);
  }

  gainTyped() {
    return this.gain.value !== this.shownGain();
  }

  restoreGain() {
    this.gain.value = this.shownGain();
  }

  commitGain() {
    if (this.closing || !this.live) return;
    const db = parseGain(this.gain.value);
    if (Number.isNaN(db) || db < -18 || db > 18) {
      this.restoreGain();
      return;
    }
    if (gainFigure(db) === this.shownGain()) {
      this.restoreGain();
      return;
    }
    this.gain.value = gainFigure(db);
    this.change("gain_db", { gain_db: db });
  }

  step(direction) {
    if (!this.live) return;
    const raw = this.unit.gain_raw + direction;
    if (raw < 0 || raw > 255) return;
    this.change("gain_db", { gain_raw: raw });
  }

  select(field, values, itemKey, labelKey, tooltipKey) {
    const id = field + "-" + this.id;
    const select = this.control(el("select", { id, title: text(tooltipKey) }));
    values.forEach((value, index) => select.append(el("option", { value, text: text(itemKey + index) })));
    select.addEventListener("change", () => this.change(field, { [field]: select.value }));
    this[field] = select;
    return this.row(field, [el("label", { for: id, text: text(labelKey) }), select]);
  }

  switchRow(field, labelKey, tooltipKey) {
    const box = this.control(el("input", { type: "checkbox", id: field + "-" + this.id }));
    box.addEventListener("change", () => this.change(field, { [field]: box.checked }));
    this[field] = box;
    return this.row(field, [box, el("label", { for: box.id, text: text(labelKey), title: text(tooltipKey) })]);
  }

  buttonGroup(button, key, modeList, mutesField, mutesKey) {
    const led = el("span", { className: "led " + button, title: text(key.replace("but", "led") + ".toolTip") });
    const push = this.control(el("button", {
      type: "button", className: "push " + button, text: text(key + ".Caption"), title: text(key + ".toolTip"),
      "aria-pressed": "false",
    }));
    const press = new ButtonPress(this.app.connection, this.id, button, (status) => this.answered(button, status));
    this.presses[button] = press;
    const mode = () => this.unit[button + "_mode"];
    push.addEventListener("pointerdown", (event) => {
      if (event.button !== 0 || push.disabled) return;
      event.preventDefault();
      push.setPointerCapture(event.pointerId);
      this.app.ownChange(this.id, button);
      press.pressed(mode(), this.unit[button]);
    });
    for (const name of ["pointerup", "pointercancel", "lostpointercapture"]) {
      push.addEventListener(name, () => press.lifted(mode()));
    }
    push.addEventListener("keydown", (event) => {
      if ((event.key === " " || event.key === "Enter") && !event.repeat) {
        event.preventDefault();
        this.app.ownChange(this.id, button);
        press.pressed(mode(), this.unit[button]);
      }
    });
    push.addEventListener("keyup", (event) => {
      if (event.key === " " || event.key === "Enter") press.lifted(mode());
    });
    push.addEventListener("blur", () => press.lifted(mode()));
    push.addEventListener("contextmenu", (event) => event.preventDefault());
    this[button] = { led, push };
    const group = el("section", { className: "button-group " + button });
    group.append(this.row(button, [led, push]));
    group.append(this.select(button + "_mode", MODES, "KelmPanel." + modeList + ".item",
      "KelmPanel." + modeList + ".accessibleName", "KelmPanel." + modeList + ".toolTip"));
    const mutes = this.control(el("input", { type: "checkbox", id: mutesField + "-" + this.id }));
    mutes.addEventListener("change", () => this.change(mutesField, { [mutesField]: mutes.checked }));
    this[mutesField] = mutes;
    group.append(this.row(mutesField, [mutes, el("label", { for: mutes.id, text: text(mutesKey + ".text"), title: text(mutesKey + ".toolTip") })]));
    return group;
  }

  async change(field, fields) {
    if (this.closing || !this.live) return;
    this.app.ownChange(this.id, field);
    this.setElsewhere(field, "");
    this.rows.get(field)?.row.classList.add("pending");
    const answer = await this.app.connection.request("PATCH", unitPath(this.id), fields);
    this.app.ownChange(this.id, field);
    this.rows.get(field)?.row.classList.remove("pending");
    if (answer.status === 200 && answer.body) {
      const { result: _result, ...unit } = answer.body;
      this.app.units.set(unit);
      this.answered(field, 200);
    } else {
      this.answered(field, answer.status, answer.body && answer.body.error);
      // What was asked and not taken is not left standing as if it were.
      if (field === "gain_db") this.restoreGain();
      this.app.units.refresh(this.id);
    }
  }

  // A request's answer: anything but 200 leaves the control marked.
  answered(field, status, reason) {
    const entry = this.rows.get(field);
    if (!entry) return;
    entry.unconfirmed = status !== 200;
    entry.reason = typeof reason === "string" ? reason : "";
    this.showMark(entry);
  }

  setElsewhere(field, title) {
    const entry = this.rows.get(field === "gain_raw" ? "gain_db" : field);
    if (!entry) return;
    entry.elsewhere = title;
    if (title) entry.unconfirmed = false;
    this.showMark(entry);
  }

  showMark(entry) {
    entry.row.classList.toggle("unconfirmed", entry.unconfirmed);
    entry.row.classList.toggle("elsewhere", !entry.unconfirmed && !!entry.elsewhere);
    const title = entry.unconfirmed
      ? text("UnconfirmedTooltip") + (entry.reason ? " (" + entry.reason + ")" : "")
      : entry.elsewhere;
    setText(entry.mark, entry.unconfirmed ? "!" : entry.elsewhere ? "●" : "");
    if (title) entry.mark.title = title;
    else entry.mark.removeAttribute("title");
    entry.row.title = title || "";
  }

  show(unit) {
    // A figure the operator is typing stays until it is taken or taken back.
    const typing = this.unit !== undefined && document.activeElement === this.gain && this.gainTyped();
    this.unit = unit;
    const live = unit.alive && unit.status_valid && this.app.online;
    this.live = live;
    setText(this.name, unit.name);
    this.element.classList.toggle("stale", !live);
    this.warning.hidden = !!(unit.alive && unit.status_valid);
    let state = "";
    if (!unit.alive || !unit.status_valid) {
      state = unit.last_status ? text("NotAnsweringText", timeText(unit.last_status)) : text("WaitingText");
    }
    setText(this.state, state);
    this.state.hidden = !state;
    this.warning.title = state;
    for (const control of this.controls) control.disabled = !live;
    if (!live) this.letGo();
    if (!typing || !live) this.restoreGain();
    if (!unit.status_valid) return;
    for (const field of ["input", "talkback_mode", "program_mode"]) {
      if (this[field].value !== unit[field]) this[field].value = unit[field];
    }
    for (const field of ["manual_input", "feedback_pot_limited", "cue_pot_limited",
      "talkback_mutes_program", "program_mutes_talkback"]) {
      this[field].checked = !!unit[field];
    }
    for (const button of ["talkback", "program"]) {
      this[button].led.classList.toggle("on", !!unit[button]);
      this[button].push.setAttribute("aria-pressed", unit[button] ? "true" : "false");
      this[button].push.classList.toggle("held", this.presses[button].holding);
    }
    this.showMeter(live ? unit.meter : 0);
    this.showInfo(unit);
  }

  showMeter(level) {
    let lit = 0;
    while (lit < METER_THRESHOLDS.length && level > METER_THRESHOLDS[lit]) ++lit;
    if (lit === this.lit) return;
    this.lit = lit;
    this.meterLeds.forEach((led, index) => led.classList.toggle("on", index < lit));
    this.meter.setAttribute("aria-valuenow", String(lit));
    this.meter.setAttribute("aria-valuetext",
      lit === 0 ? text("MeterQuietText") : text("MeterAboveText", METER_MARKS[lit - 1]));
  }

  showInfo(unit) {
    const lines = text("DevicePropertiesText", unit.id.split(":")[0], unit.id.split(":")[1] || "",
      unit.multicast_address, unit.multicast_port, unit.host, unit.model || text("UnknownModelText"),
      unit.firmware).split("\n");
    this.info.replaceChildren();
    for (const line of lines) {
      const [term, ...rest] = line.split("\t");
      this.info.append(el("dt", { text: term }), el("dd", { text: rest.join(" ") }));
    }
  }

  // A change seen on the feed that this page did not ask for.
  seenElsewhere(message) {
    if (message.result !== "confirmed" || message.field === "talkback" || message.field === "program") return;
    this.setElsewhere(message.field, this.app.changeMark(message));
  }

  letGo() {
    for (const [button, press] of Object.entries(this.presses)) press.letGo(this.unit[button + "_mode"]);
  }

  close() {
    // From here on nothing is sent, not even a figure typed and not taken.
    this.closing = true;
    this.letGo();
    this.element.remove();
  }
}
