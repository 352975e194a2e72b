// The program and talkback buttons: the unit's button mode turns a press and
// its release into on and off, as the window's buttons do. Whatever is on only
// while held goes as one held request (press with hold_ms): lifting the
// finger, hiding the page or losing the connection ends the request, and the
// server releases the button as soon as its client is gone.

import { unitPath } from "./units.js";

const HOLD_MS = 600000;
// From this long on, an intelligent press counts as momentary.
const HOLD_DELAY_MS = 1000;

export class ButtonPress {
  // report(status): the answer of a request (0 when it did not get through)
  constructor(connection, unitId, button, report) {
    this.connection = connection;
    this.unitId = unitId;
    this.button = button;
    this.report = report;
    this.hold = null;
    this.down = false;
    this.downAt = 0;
    this.turnedOn = false;
  }

  // mode and state as the unit reports them.
  pressed(mode, state) {
    if (this.down) return;
    this.down = true;
    this.downAt = performance.now();
    this.turnedOn = false;
    switch (mode) {
      case "momentary":
        this.startHold();
        break;
      case "intelligent":
        if (state || this.hold) {
          if (this.hold) this.endHold();
          else this.send("release");
        } else {
          this.turnedOn = true;
          this.startHold();
        }
        break;
      case "latching":
        this.send(state ? "release" : "press");
        break;
      case "cough":
        this.send("release");
        break;
      default:
        break;
    }
  }

  lifted(mode) {
    if (!this.down) return;
    this.down = false;
    switch (mode) {
      case "momentary":
        this.endHold();
        break;
      case "intelligent":
        // A short press latches: the hold stays open until the next press.
        if (this.turnedOn && performance.now() - this.downAt >= HOLD_DELAY_MS) this.endHold();
        break;
      case "cough":
        this.send("press");
        break;
      default:
        break;
    }
  }

  // The page goes or the connection drops: nothing stays held from here.
  letGo(mode) {
    this.lifted(mode);
    this.endHold();
  }

  get holding() {
    return this.hold !== null;
  }

  startHold() {
    this.endHold();
    const hold = new AbortController();
    this.hold = hold;
    this.connection
      .request("POST", unitPath(this.unitId) + "/press", { button: this.button, hold_ms: HOLD_MS }, hold.signal)
      .then(
        (answer) => {
          if (this.hold === hold) this.hold = null;
          this.report(answer.status);
        },
        () => {
          // Ended here: the server saw the request go and released the button.
          if (this.hold === hold) this.hold = null;
        },
      );
  }

  endHold() {
    if (!this.hold) return;
    const hold = this.hold;
    this.hold = null;
    hold.abort();
  }

  send(action) {
    this.connection
      .request("POST", unitPath(this.unitId) + "/" + action, { button: this.button })
      .then((answer) => this.report(answer.status));
  }
}
