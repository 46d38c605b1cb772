// The harness's probe, injected at document start into every frame of every page of the
// program's window. It reports where it ran, and gives page code one way to report more.
(function () {
  "use strict";
  const LAUNCH = __HARNESS_LAUNCH__;
  const REPORT_URL = __HARNESS_REPORT_URL__;
  const SCRIPT_URL = __HARNESS_SCRIPT_URL__;
  function report(kind, data) {
    const body = Object.assign({ kind: kind, launch: LAUNCH, href: location.href,
                                 top: window === window.top }, data || {});
    // text/plain keeps the request "simple": no preflight, from any origin, even "null".
    return fetch(REPORT_URL, { method: "POST", mode: "cors", keepalive: true,
                               headers: { "Content-Type": "text/plain" },
                               body: JSON.stringify(body) }).catch(function () {});
  }
  Object.defineProperty(window, "__harnessReport", { value: report });
  report("start", { readyState: document.readyState,
                    scripts: document.getElementsByTagName("script").length });
  addEventListener("load", function () { report("load", {}); });

  // The top frame takes scripts from the harness, one at a time, and reports each result.
  if (window === window.top) {
    const AsyncFunction = (async function () {}).constructor;
    (async function poll() {
      for (;;) {
        let task = null;
        try {
          const response = await fetch(SCRIPT_URL + "?launch=" + LAUNCH, { cache: "no-store" });
          if (response.status === 200) task = await response.json();
        } catch (error) {
          await new Promise(function (resolve) { setTimeout(resolve, 200); });
          continue;
        }
        if (!task) continue;
        try {
          const value = await new AsyncFunction(task.source)();
          await report("script-result", { id: task.id, value: value === undefined ? null : value });
        } catch (error) {
          await report("script-result", { id: task.id, error: String(error && error.message || error) });
        }
      }
    })();
  }
})();
