#!/usr/bin/env python3
"""A real browser for the web remote's lab test: Debian's chromium, headless,
driven through chromedriver (WebDriver) by python3-selenium.

web-driver.py [--lang LANG]

Starts one browser session, prints "ready" (or "cannot start: REASON" and
exits 3), then reads one command per line of standard input, a JSON array,
and answers each with one JSON line: {"ok": true, "value": ...} or
{"ok": false, "error": "..."}. Commands:

  ["get", URL]                    open a page
  ["wait", CSS, TEXT, SECONDS]    wait until an element matching CSS holds TEXT
  ["waitgone", CSS, SECONDS]      wait until no element matches CSS
  ["url"]                         the address the page is at
  ["text", CSS]                   the element's text
  ["texts", CSS]                  the texts of every match
  ["attr", CSS, NAME]             an attribute (or property) of the element
  ["click", CSS]
  ["type", CSS, TEXT]             click into the element and type TEXT over its text
  ["key", CSS, NAME]              a key (Keys.NAME) to the element
  ["press", CSS, SECONDS]         a finger (touch pointer) on it for that long, lifted
  ["down", CSS] / ["up"]          the mouse button pressed on it and held, released
                                  (chromedriver lifts a touch only within the action
                                  that put it down, a mouse button also later)
  ["wheel", CSS, DY]              the mouse wheel turned over the element
  ["offline"] / ["online"]        the browser's network cut (DevTools' emulation) and back
  ["hide"]                        the page hidden (another tab comes to the front)
  ["show"]                        back to the page's tab
  ["closetab"]                    close the page's tab (the session stays)
  ["log"]                         the browser console's messages so far
  ["quit"]
"""
import argparse
import json
import sys
import time

try:
    from selenium import webdriver
    from selenium.common.exceptions import WebDriverException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.actions import interaction
    from selenium.webdriver.common.actions.action_builder import ActionBuilder
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.actions.pointer_input import PointerInput
    from selenium.webdriver.common.actions.wheel_input import ScrollOrigin
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
except ImportError as error:
    print("cannot start: python3-selenium is missing (%s)" % error, flush=True)
    sys.exit(3)


def start(lang):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--no-first-run", "--disable-extensions", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--window-size=1024,900",
                     "--lang=" + lang):
        options.add_argument(argument)
    options.add_experimental_option("prefs", {"intl.accept_languages": lang})
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


class Session:
    def __init__(self, driver):
        self.driver = driver
        self.page = None
        self.fingers = 0

    def find(self, css):
        return self.driver.find_element(By.CSS_SELECTOR, css)

    def until(self, condition, seconds):
        end = time.monotonic() + seconds
        while True:
            try:
                if condition():
                    return True
            except WebDriverException:
                pass
            if time.monotonic() > end:
                return False
            time.sleep(0.05)

    def run(self, command):
        name, args = command[0], command[1:]
        d = self.driver
        if name == "get":
            d.get(args[0])
            self.page = d.current_window_handle
            return None
        if name == "wait":
            css, text, seconds = args
            found = self.until(lambda: any(text in e.text for e in d.find_elements(By.CSS_SELECTOR, css)),
                               seconds)
            if not found:
                shown = [e.text for e in d.find_elements(By.CSS_SELECTOR, css)]
                raise RuntimeError("no %s holds %r; shown: %r" % (css, text, shown))
            return None
        if name == "waitgone":
            css, seconds = args
            if not self.until(lambda: not d.find_elements(By.CSS_SELECTOR, css), seconds):
                raise RuntimeError("%s is still there" % css)
            return None
        if name == "url":
            return d.current_url
        if name == "text":
            return self.find(args[0]).text
        if name == "texts":
            return [e.text for e in d.find_elements(By.CSS_SELECTOR, args[0])]
        if name == "attr":
            return self.find(args[0]).get_attribute(args[1])
        if name == "click":
            self.find(args[0]).click()
            return None
        if name == "type":
            element = self.find(args[0])
            element.click()
            element.send_keys(Keys.CONTROL, "a")
            element.send_keys(args[1])
            return None
        if name == "key":
            self.find(args[0]).send_keys(getattr(Keys, args[1]))
            return None
        if name == "press":
            self.fingers += 1
            finger = ActionBuilder(d, mouse=PointerInput(interaction.POINTER_TOUCH, "finger%d" % self.fingers))
            finger.pointer_action.move_to(self.find(args[0])).pointer_down().pause(args[1]).pointer_up()
            finger.perform()
            return None
        if name == "down":
            ActionChains(d).click_and_hold(self.find(args[0])).perform()
            return None
        if name == "up":
            ActionChains(d).release().perform()
            return None
        if name == "wheel":
            ActionChains(d).scroll_from_origin(ScrollOrigin.from_element(self.find(args[0])), 0, args[1]).perform()
            return None
        if name in ("offline", "online"):
            d.execute_cdp_cmd("Network.enable", {})
            d.execute_cdp_cmd("Network.emulateNetworkConditions", {
                "offline": name == "offline", "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
            return None
        if name == "hide":
            d.switch_to.new_window("tab")
            return None
        if name == "show":
            hidden = d.current_window_handle
            d.switch_to.window(self.page)
            if hidden != self.page:
                d.switch_to.window(hidden)
                d.close()
                d.switch_to.window(self.page)
            return None
        if name == "closetab":
            d.switch_to.new_window("tab")
            other = d.current_window_handle
            d.switch_to.window(self.page)
            d.close()
            d.switch_to.window(other)
            return None
        if name == "log":
            return [entry.get("message", "") for entry in d.get_log("browser")]
        raise RuntimeError("unknown command %r" % name)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lang", default="en-US")
    args = parser.parse_args()
    try:
        driver = start(args.lang)
    except WebDriverException as error:
        print("cannot start: %s" % str(error).strip().splitlines()[0], flush=True)
        sys.exit(3)
    session = Session(driver)
    print("ready", flush=True)
    try:
        for line in sys.stdin:
            if not line.strip():
                continue
            command = json.loads(line)
            if command[0] == "quit":
                break
            try:
                answer = {"ok": True, "value": session.run(command)}
            except Exception as error:  # every failure goes back to the test
                answer = {"ok": False, "error": "%s: %s" % (type(error).__name__, error)}
            print(json.dumps(answer), flush=True)
    finally:
        driver.quit()


if __name__ == "__main__":
    main()
