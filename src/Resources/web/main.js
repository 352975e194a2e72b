// The web remote's start: the texts, the token where one is needed, the
// connection; then the operator's page or, for a view token, the tallies.

import { Connection, isLocalPage, storeToken, storedToken } from "./connection.js";
import { setText } from "./dom.js";
import { Remote } from "./remote.js";
import { Tally } from "./tally.js";
import { loadTexts, text } from "./texts.js";
import { Units } from "./units.js";

const status = document.getElementById("connection");
const form = document.getElementById("token-form");
let connection = null;
let units = null;
let view = null;

function showStatus(key, ...values) {
  setText(status, key ? text(key, ...values) : "");
  document.body.classList.toggle("offline", !!key);
}

function askForToken(problemKey) {
  if (connection) connection.close();
  connection = null;
  if (view && view.letGo) view.letGo();
  view = null;
  units = null;
  document.getElementById("unit-list").replaceChildren();
  document.getElementById("tiles").replaceChildren();
  for (const panel of document.querySelectorAll("#panels .panel")) panel.remove();
  document.getElementById("remote").hidden = true;
  document.getElementById("tally").hidden = true;
  showStatus("");
  setText(document.getElementById("token-problem"), problemKey ? text(problemKey) : "");
  form.hidden = false;
  document.getElementById("token").focus();
}

function onMessage(message) {
  switch (message.type) {
    case "snapshot":
      showStatus("");
      start(message.role === "view" ? "view" : "operate");
      units.replace(message.units);
      break;
    case "change":
      if (!units) break;
      units.refresh(message.unitId);
      if (view && view.changeSeen) view.changeSeen(message);
      break;
    case "alive":
      if (!units) break;
      units.update(message.id, { alive: !!message.alive });
      units.refresh(message.id);
      break;
    case "meter":
      if (view && view.meter) view.meter(message.id, message.meter);
      break;
    case "found":
      if (units) units.set(message.unit);
      break;
    case "lost":
      if (units) units.remove(message.id);
      break;
    default:
      break;
  }
}

function start(role) {
  const wanted = role === "view" ? Tally : Remote;
  if (view instanceof wanted) {
    if (view.setOnline) view.setOnline(true);
    if (role !== "view") connection.send({ type: "subscribe", meters: true });
    return;
  }
  document.getElementById("remote").hidden = role === "view";
  document.getElementById("tally").hidden = role !== "view";
  document.body.classList.toggle("tally", role === "view");
  view = role === "view" ? new Tally(units) : new Remote(connection, units);
  // The panels' meters; the tallies have none.
  if (role !== "view") connection.send({ type: "subscribe", meters: true });
}

function connect() {
  form.hidden = true;
  showStatus("WebConnectingText");
  connection = new Connection({
    message: onMessage,
    opened() {},
    closed(code) {
      if (view && view.setOnline) view.setOnline(false);
      if (code === 1008) {
        storeToken("");
        askForToken(storedTokenWasGiven ? "WebTokenRefusedText" : "");
        return;
      }
      showStatus("WebConnectionLostText");
    },
  });
  units = new Units(connection);
  view = null;
  connection.open();
}

let storedTokenWasGiven = false;

form.addEventListener("submit", (event) => {
  event.preventDefault();
  const token = document.getElementById("token").value.trim();
  document.getElementById("token").value = "";
  if (!token) return;
  storeToken(token);
  storedTokenWasGiven = true;
  connect();
});

// Hidden or going: whatever is held is let go at once.
function letGo() {
  if (view && view.letGo) view.letGo();
}
document.addEventListener("visibilitychange", () => {
  if (document.visibilityState === "hidden") letGo();
});
window.addEventListener("pagehide", letGo);
// The tablet lost its network: let go at once rather than when the heartbeat
// is missed, and start again from a new connection.
window.addEventListener("offline", () => {
  letGo();
  if (connection) connection.drop();
});

await loadTexts();
document.title = "KelmControl";
setText(document.getElementById("token-label"), text("WebTokenLabel"));
setText(document.getElementById("token-hint"), text("WebTokenHint"));
setText(document.getElementById("token-submit"), text("WebTokenConnect"));
storedTokenWasGiven = !!storedToken();
if (isLocalPage() || storedToken()) connect();
else askForToken("");
