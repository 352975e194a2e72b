// The page's one WebSocket and its requests, with the token where one is needed.

const TOKEN_KEY = "kelmcontrol.token";
const RETRY_MS = 2000;
// Three heartbeats missed: the network is gone even if TCP has not noticed.
const SILENCE_MS = 35000;

// This computer's own browser needs no token (unless the instance says so).
export function isLocalPage() {
  const host = location.hostname;
  return host === "127.0.0.1" || host === "localhost" || host === "[::1]" || host === "::1";
}

// Kept for this tab only, never in the URL or a cookie.
export function storedToken() {
  try {
    return sessionStorage.getItem(TOKEN_KEY) || "";
  } catch {
    return "";
  }
}

export function storeToken(token) {
  try {
    if (token) sessionStorage.setItem(TOKEN_KEY, token);
    else sessionStorage.removeItem(TOKEN_KEY);
  } catch {
    // A browser that keeps nothing asks again on the next load.
  }
}

export class Connection {
  // handlers: message(object), opened(), closed(code, reason)
  constructor(handlers) {
    this.handlers = handlers;
    this.token = storedToken();
    this.socket = null;
    this.retry = 0;
    this.watchdog = 0;
    this.stopped = false;
  }

  headers(json) {
    const headers = {};
    if (json) headers["Content-Type"] = "application/json";
    if (this.token) headers.Authorization = "Bearer " + this.token;
    return headers;
  }

  // {status, body}; status 0 when the request did not get through.
  async request(method, path, body, signal) {
    const init = { method, headers: this.headers(body !== undefined), cache: "no-store", signal };
    if (body !== undefined) init.body = JSON.stringify(body);
    let answer;
    try {
      answer = await fetch(path, init);
    } catch (error) {
      if (error && error.name === "AbortError") throw error;
      return { status: 0, body: null };
    }
    let json = null;
    try {
      json = await answer.json();
    } catch {
      json = null;
    }
    return { status: answer.status, body: json };
  }

  open() {
    this.stopped = false;
    clearTimeout(this.retry);
    const scheme = location.protocol === "https:" ? "wss://" : "ws://";
    const socket = new WebSocket(scheme + location.host + "/api/v1/events");
    this.socket = socket;
    socket.addEventListener("open", () => {
      // Browsers cannot set headers on a WebSocket: the token is its first message.
      if (this.token) socket.send(JSON.stringify({ type: "auth", token: this.token }));
      this.listen();
      this.handlers.opened();
    });
    socket.addEventListener("message", (event) => {
      if (socket !== this.socket) return;
      this.listen();
      let message;
      try {
        message = JSON.parse(event.data);
      } catch {
        return;
      }
      if (message && typeof message === "object") this.handlers.message(message);
    });
    socket.addEventListener("close", (event) => {
      if (socket !== this.socket) return;
      this.socket = null;
      clearTimeout(this.watchdog);
      this.handlers.closed(event.code, event.reason);
      // 1008: the token was refused; asking again is the page's job.
      if (!this.stopped && event.code !== 1008) {
        this.retry = setTimeout(() => this.open(), RETRY_MS);
      }
    });
  }

  // A message to the server itself (a subscription): nothing that changes a unit.
  send(message) {
    if (this.socket && this.socket.readyState === WebSocket.OPEN) this.socket.send(JSON.stringify(message));
  }

  listen() {
    clearTimeout(this.watchdog);
    this.watchdog = setTimeout(() => {
      if (this.socket) this.socket.close();
    }, SILENCE_MS);
  }

  // Ends this connection as lost: the page is told, and a new one is tried.
  drop() {
    if (this.socket) this.socket.close();
  }

  close() {
    this.stopped = true;
    clearTimeout(this.retry);
    if (this.socket) this.socket.close();
  }
}
