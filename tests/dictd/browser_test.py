# SPDX-License-Identifier: MIT
"""The web page of navu-dictd in a real browser: headless Chromium, driven
by Selenium through chromedriver, against a server on a loopback port.

    browser_test.py BASE_URL [SCREENSHOT_DIR]
    browser_test.py --imports

Prints one line per step and exits 0 when every check holds, 1 when one
fails, and 2 when Selenium cannot be imported whole or the browser cannot
be started. With --imports it only imports what it needs and exits 0
when it could.
With SCREENSHOT_DIR, the page is also saved there at desktop and phone
width, light and dark.
"""
import os
import sys
import time
from urllib.parse import parse_qs, urlparse

try:
    from selenium import webdriver
    from selenium.common.exceptions import TimeoutException, WebDriverException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError as error:
    print(f"cannot use selenium: {error} (Debian package python3-selenium, for /usr/bin/python3)")
    sys.exit(2)
if sys.argv[1:] == ["--imports"]:
    sys.exit(0)

PATIENCE_S = 15


def start_browser():
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--disable-gpu", "--disable-dev-shm-usage",
                     "--no-first-run", "--window-size=1280,900", "--lang=ja"):
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # the sandbox cannot start as root
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    service = Service("/usr/bin/chromedriver")
    return webdriver.Chrome(service=service, options=options)


class Failed(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failed(what)
    print(f"ok: {what}")


def wait_for(driver, condition, what):
    try:
        return WebDriverWait(driver, PATIENCE_S).until(lambda d: condition(d))
    except TimeoutException:
        raise Failed(f"timed out waiting: {what}") from None


def query_of(driver):
    return {k: v[0] for k, v in parse_qs(urlparse(driver.current_url).query).items()}


def results_text(driver):
    return driver.find_element(By.ID, "results").text


def run(driver, base, shots):
    driver.get(base)
    check(driver.execute_script("return document.activeElement.id") == "q",
          "the search box has the focus on load")
    box = driver.find_element(By.ID, "q")

    # Suggestions as one types; the arrow keys and Enter pick one.
    box.send_keys("キ")
    items = wait_for(driver, lambda d: [li for li in d.find_elements(By.CSS_SELECTOR, "#suggestions li")
                                         if li.is_displayed()],
                     "suggestions for キ")
    words = [li.get_attribute("data-word") for li in items]
    check("キー" in words and "キーボード" in words, f"suggestions list キー and キーボード: {words}")
    box.send_keys(Keys.ARROW_DOWN)
    check(items[0].get_attribute("aria-selected") == "true", "the down arrow marks the first")
    box.send_keys(Keys.ENTER)
    wait_for(driver, lambda d: "鍵。" in results_text(d), "the entries of キー")
    check(query_of(driver).get("q") == words[0], "the address holds the query")
    headwords = [h.text for h in driver.find_elements(By.CSS_SELECTOR, "article.entry h3")]
    check("#キー (1)" in headwords and "#キー (2)" in headwords, f"both entries of キー: {headwords}")
    check(driver.find_elements(By.CSS_SELECTOR, "article.entry h3 mark"), "the word is marked")
    titles = [h.text for h in driver.find_elements(By.CSS_SELECTOR, "section.dictionary h2")]
    check(any("ＷＡＶＥ見本" in t for t in titles), f"results under their dictionary: {titles}")

    # A typo: no headword begins with it, so those one edit away come up.
    box.clear()
    box.send_keys("カーダ")
    items = wait_for(driver, lambda d: [li for li in d.find_elements(By.CSS_SELECTOR, "#suggestions li")
                                         if li.is_displayed()],
                     "suggestions for カーダ")
    words = [li.get_attribute("data-word") for li in items]
    check(words == ["カード"], f"the suggestion for カーダ is カード: {words}")

    # A search typed and sent with Enter; then a "→" reference followed.
    box.clear()
    box.send_keys("CPU", Keys.ENTER)
    wait_for(driver, lambda d: "中央処理装置" in results_text(d), "the entry of CPU")
    link = driver.find_element(By.CSS_SELECTOR, "a.ref")
    check(link.text == "プロセッサ", f"the reference is a link: {link.text}")
    link.click()
    wait_for(driver, lambda d: "命令を処理する装置" in results_text(d), "the entry the link names")
    check(query_of(driver).get("q") == "プロセッサ", "the address follows the link")
    driver.back()
    wait_for(driver, lambda d: "中央処理装置" in results_text(d), "the entry of CPU again after back")
    check(query_of(driver).get("q") == "CPU" and box.get_attribute("value") == "CPU",
          "back restores the address and the search box")

    # References rendered by the script: a key that holds a brace links whole,
    # and so does a headword line's.
    box = driver.find_element(By.ID, "q")
    box.clear()
    box.send_keys("w1", Keys.ENTER)
    wait_for(driver, lambda d: "→a}b" in results_text(d), "the entry of W1")
    link = driver.find_element(By.CSS_SELECTOR, "article.entry a.ref")
    check(link.text == "a}b" and link.get_attribute("data-word") == "a}b",
          f"a key with a brace is one link: {link.text}")
    box = driver.find_element(By.ID, "q")
    box.clear()
    box.send_keys("abc →def", Keys.ENTER)
    wait_for(driver, lambda d: "見出しの参照" in results_text(d), "the entry of ABC →DEF")
    link = driver.find_element(By.CSS_SELECTOR, "article.entry h3 a.ref")
    check(link.text == "DEF", f"a headword line's reference is a link: {link.text}")

    # A shared link reproduces the search, rendered by the server.
    driver.get(base + "?q=%E3%82%AB%E3%83%BC%E3%83%89&strategy=exact")
    wait_for(driver, lambda d: "厚紙の札" in results_text(d), "a shared link's results")
    check(driver.find_element(By.ID, "strategy").get_attribute("value") == "exact",
          "a shared link sets the strategy")

    # Text from a dictionary is shown as text and runs nothing.
    driver.get(base + "?q=XSS&strategy=exact")
    wait_for(driver, lambda d: "<script>" in results_text(d), "the hostile entry, server-rendered")
    Select(driver.find_element(By.ID, "strategy")).select_by_value("fuzzy")
    box = driver.find_element(By.ID, "q")
    box.clear()
    box.send_keys("xss", Keys.ENTER)  # fuzzy: the same entry, rendered by the script
    wait_for(driver, lambda d: query_of(d).get("q") == "xss" and "onerror=" in results_text(d),
             "the hostile entry, rendered by the script")
    time.sleep(0.3)
    check(driver.title.startswith("xss"), f"no script of the entry ran: title {driver.title!r}")
    check(driver.execute_script("return window.navuPwned === undefined"),
          "no handler of the entry ran")
    check(not driver.find_elements(By.CSS_SELECTOR, "#results img, #results script"),
          "the entry made no elements")
    violations = [entry["message"] for entry in driver.get_log("browser")
                  if "Content Security Policy" in entry["message"]]
    check(not violations, f"the policy blocked nothing of the page's own: {violations}")

    if shots:
        driver.get(base + "?q=%E3%82%AD&strategy=prefix")
        wait_for(driver, lambda d: "鍵。" in results_text(d), "results for the screenshots")
        for name, width, height in (("desktop", 1280, 900), ("phone", 390, 844)):
            for scheme in ("light", "dark"):
                driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
                    "features": [{"name": "prefers-color-scheme", "value": scheme}]})
                if name == "phone":
                    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                        "width": width, "height": height, "deviceScaleFactor": 2, "mobile": True})
                else:
                    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                        "width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
                time.sleep(0.2)
                path = os.path.join(shots, f"web-{name}-{scheme}.png")
                driver.save_screenshot(path)
                print(f"saved {path}")


def main():
    base = sys.argv[1]
    shots = sys.argv[2] if len(sys.argv) > 2 else ""
    try:
        driver = start_browser()
    except WebDriverException as error:
        print(f"the browser cannot start: {error.msg}")
        return 2
    try:
        run(driver, base, shots)
    except Failed as failure:
        print(f"FAILED: {failure}")
        return 1
    finally:
        driver.quit()
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
