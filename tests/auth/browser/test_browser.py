#!/usr/bin/python3
"""The user's browser in sign-in tests: headless Chromium driven by selenium.

Started with the address the program asked the desktop to open. It signs in on the login page
with the given e-mail and password (or presses "Deny"), follows the service's redirect to the
program's loopback callback, and writes what the page it ended on shows to a JSON file.

Environment: QUILLON_TEST_BROWSER_RESULT (the JSON file, written last, once the browser is
gone), QUILLON_TEST_BROWSER_ACTION ("signin", "deny", or "open": load the login page and leave
it), QUILLON_TEST_BROWSER_SPKI (the only server key trusted besides the system's),
QUILLON_TEST_BROWSER_EMAIL and _PASSWORD.
"""

import json
import os
import shutil
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait


def browse(url, home):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/lib/chromium/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--user-data-dir=%s/profile" % home,
                     "--ignore-certificate-errors-spki-list=" + os.environ["QUILLON_TEST_BROWSER_SPKI"]):
        options.add_argument(argument)
    # Chromium writes into HOME whatever --user-data-dir says: keep it in the temporary folder.
    service = Service("/usr/bin/chromedriver", env=dict(os.environ, HOME=home))
    driver = webdriver.Chrome(service=service, options=options)
    try:
        driver.set_page_load_timeout(60)
        driver.get(url)
        action = os.environ.get("QUILLON_TEST_BROWSER_ACTION", "signin")
        if action == "open":  # the user leaves the login page alone
            return {"url": driver.current_url, "title": driver.title,
                    "text": driver.find_element(By.TAG_NAME, "body").text}
        driver.find_element(By.ID, "email").send_keys(os.environ.get("QUILLON_TEST_BROWSER_EMAIL", ""))
        driver.find_element(By.ID, "password").send_keys(os.environ.get("QUILLON_TEST_BROWSER_PASSWORD", ""))
        driver.find_element(By.ID, "deny" if action == "deny" else "submit").click()
        WebDriverWait(driver, 60).until(
            lambda d: d.current_url.startswith("http://127.0.0.1:")
            and d.execute_script("return document.readyState") == "complete")
        return {
            "url": driver.current_url,
            "title": driver.title,
            "text": driver.find_element(By.TAG_NAME, "body").text,
            "elements": len(driver.find_elements(By.CSS_SELECTOR, "body *")),
        }
    finally:
        driver.quit()


def main():
    home = tempfile.mkdtemp(prefix="quillon-browser-")
    try:
        result = browse(sys.argv[1], home)
    except Exception as error:  # the test reads what went wrong from the result
        result = {"error": repr(error)}
    finally:
        shutil.rmtree(home, ignore_errors=True)
    path = os.environ["QUILLON_TEST_BROWSER_RESULT"]
    with open(path + ".tmp", "w") as out:
        json.dump(result, out)
    os.replace(path + ".tmp", path)


if __name__ == "__main__":
    main()
