// The tally page of a view token: every unit as a large tile with its name,
// whether it answers, and its talkback and program states. It changes nothing.

import { el, setText } from "./dom.js";
import { text, timeText } from "./texts.js";

export class Tally {
  constructor(units) {
    this.units = units;
    this.tiles = document.getElementById("tiles");
    this.map = new Map();
    setText(document.getElementById("view-only"), text("WebViewOnlyText"));
    units.listen(this);
  }

  reset() {
    this.show();
  }

  changed() {
    this.show();
  }

  removed() {
    this.show();
  }

  show() {
    const units = this.units.sorted();
    const seen = new Set();
    units.forEach((unit, index) => {
      seen.add(unit.id);
      let tile = this.map.get(unit.id);
      if (!tile) {
        tile = {
          element: el("section", { className: "tile", "data-unit": unit.id }),
          name: el("h2", { className: "tile-name" }),
          alive: el("p", { className: "tile-alive" }),
          talkback: el("p", { className: "tile-talkback" }),
          program: el("p", { className: "tile-program" }),
        };
        tile.element.append(tile.name, tile.talkback, tile.program, tile.alive);
        this.map.set(unit.id, tile);
      }
      const answering = unit.alive && unit.status_valid;
      setText(tile.name, unit.name);
      setText(tile.alive, answering ? text("AnsweringText")
        : unit.last_status ? text("NotAnsweringText", timeText(unit.last_status)) : text("WaitingText"));
      setText(tile.talkback, text(unit.talkback ? "TalkbackOnText" : "TalkbackOffText"));
      setText(tile.program, text(unit.program ? "ProgramOnText" : "ProgramOffText"));
      tile.element.classList.toggle("stale", !answering);
      tile.element.classList.toggle("talkback-on", answering && !!unit.talkback);
      tile.element.classList.toggle("program-on", answering && !!unit.program);
      if (this.tiles.children[index] !== tile.element) this.tiles.insertBefore(tile.element, this.tiles.children[index] || null);
    });
    for (const [id, tile] of this.map) {
      if (seen.has(id)) continue;
      tile.element.remove();
      this.map.delete(id);
    }
  }
}
