// The operator's page: the unit list, and a panel for each unit ticked in it.

import { el, setText } from "./dom.js";
import { Panel } from "./panel.js";
import { sourceText, text, timeText } from "./texts.js";
import { valueText } from "./values.js";

// A change this page asked for is its own for this long after the answer:
// the feed's entry and the answer may arrive in either order.
const OWN_MS = 3000;

export class Remote {
  constructor(connection, units) {
    this.connection = connection;
    this.units = units;
    this.online = true;
    this.panels = new Map();
    this.own = new Map();
    this.list = document.getElementById("unit-list");
    this.count = document.getElementById("units-count");
    this.panelArea = document.getElementById("panels");
    this.noPanels = document.getElementById("no-panels");
    this.rows = new Map();
    setText(this.noPanels, text("NoPanelsText"));
    units.listen(this);
  }

  // The page's own change: the feed's entry for it is not marked as from elsewhere.
  ownChange(id, field) {
    this.own.set(id + "\n" + field, performance.now() + OWN_MS);
  }

  isOwn(message) {
    const field = message.field === "gain_raw" ? "gain_db" : message.field;
    const until = this.own.get(message.unitId + "\n" + field);
    const ours = message.source && message.source.kind === "api";
    return ours && until !== undefined && performance.now() < until;
  }

  changeMark(message) {
    if (!message.source || message.source.kind === "elsewhere") {
      return text("ChangedElsewhereTooltip", timeText(message.time), valueText(message.field, message.before));
    }
    return text("ChangedByTooltip", sourceText(message.source), timeText(message.time));
  }

  changeSeen(message) {
    if (this.isOwn(message)) return;
    this.panels.get(message.unitId)?.seenElsewhere(message);
  }

  meter(id, level) {
    const panel = this.panels.get(id);
    if (panel && panel.live) panel.showMeter(level);
  }

  setOnline(online) {
    this.online = online;
    if (!online) for (const panel of this.panels.values()) panel.letGo();
    for (const panel of this.panels.values()) panel.show(panel.unit);
  }

  reset() {
    for (const [id, panel] of this.panels) {
      const unit = this.units.get(id);
      if (unit) panel.show(unit);
      else this.closePanel(id);
    }
    this.showList();
  }

  changed(unit) {
    this.panels.get(unit.id)?.show(unit);
    this.showList();
  }

  removed(id) {
    this.closePanel(id);
    this.showList();
  }

  showList() {
    const units = this.units.sorted();
    setText(this.count, units.length ? text("X devices", units.length) : text("No devices"));
    const seen = new Set();
    units.forEach((unit, index) => {
      seen.add(unit.id);
      let row = this.rows.get(unit.id);
      if (!row) row = this.newRow(unit.id);
      setText(row.name, unit.name);
      const answering = unit.alive && unit.status_valid;
      row.warning.hidden = answering;
      row.item.classList.toggle("stale", !answering);
      row.item.title = answering ? "" : text("NotAnsweringEntry");
      row.box.checked = this.panels.has(unit.id);
      if (this.list.children[index] !== row.item) this.list.insertBefore(row.item, this.list.children[index] || null);
    });
    for (const [id, row] of this.rows) {
      if (seen.has(id)) continue;
      row.item.remove();
      this.rows.delete(id);
    }
  }

  newRow(id) {
    const box = el("input", { type: "checkbox", id: "unit-" + id });
    const name = el("span", { className: "unit-name" });
    const warning = el("span", { className: "warning", text: "⚠", "aria-label": text("NotAnsweringEntry") });
    const item = el("li", { "data-unit": id }, [box, el("label", { for: box.id }, [name, warning])]);
    box.addEventListener("change", () => {
      if (box.checked) this.openPanel(id);
      else this.closePanel(id);
    });
    const row = { item, box, name, warning };
    this.rows.set(id, row);
    return row;
  }

  openPanel(id) {
    const unit = this.units.get(id);
    if (!unit || this.panels.has(id)) return;
    const panel = new Panel(this, unit);
    this.panels.set(id, panel);
    this.panelArea.append(panel.element);
    this.noPanels.hidden = true;
  }

  closePanel(id) {
    const panel = this.panels.get(id);
    if (panel) {
      this.panels.delete(id);
      panel.close();
    }
    const row = this.rows.get(id);
    if (row) row.box.checked = false;
    this.noPanels.hidden = this.panels.size > 0;
  }

  // The page is hidden or going: nothing stays held.
  letGo() {
    for (const panel of this.panels.values()) panel.letGo();
  }
}
