// The units as the API reports them, kept current from the WebSocket's messages.

const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });

export function unitPath(id) {
  return "/api/v1/units/" + encodeURIComponent(id);
}

export class Units {
  constructor(connection) {
    this.connection = connection;
    this.map = new Map();
    this.listeners = [];
    this.refreshing = new Map();
  }

  // listener: {reset(), changed(unit), removed(id)}
  listen(listener) {
    this.listeners.push(listener);
  }

  emit(what, argument) {
    for (const listener of this.listeners) listener[what]?.(argument);
  }

  get(id) {
    return this.map.get(id);
  }

  sorted() {
    return [...this.map.values()].sort((a, b) => collator.compare(a.name, b.name) || collator.compare(a.id, b.id));
  }

  replace(list) {
    this.map = new Map();
    for (const unit of Array.isArray(list) ? list : []) {
      if (unit && typeof unit.id === "string") this.map.set(unit.id, unit);
    }
    this.emit("reset");
  }

  set(unit) {
    if (!unit || typeof unit.id !== "string") return;
    this.map.set(unit.id, unit);
    this.emit("changed", unit);
  }

  update(id, fields) {
    const unit = this.map.get(id);
    if (!unit) return;
    this.set({ ...unit, ...fields });
  }

  remove(id) {
    if (!this.map.delete(id)) return;
    this.emit("removed", id);
  }

  // Reads the unit again (a GET: it changes nothing); requests for one unit
  // that come while one runs are folded into one more.
  refresh(id) {
    if (!this.map.has(id)) return;
    if (this.refreshing.has(id)) {
      this.refreshing.set(id, true);
      return;
    }
    this.refreshing.set(id, false);
    this.connection.request("GET", unitPath(id)).then((answer) => {
      const again = this.refreshing.get(id);
      this.refreshing.delete(id);
      if (answer.status === 200 && this.map.has(id)) this.set(answer.body);
      if (again) this.refresh(id);
    });
  }
}
