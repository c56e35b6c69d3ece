// Runs inside a sandboxed mockup frame: reports the document's full height to the design pane,
// the only message a mockup sends out.
(function () {
  function report() {
    var root = document.documentElement;
    var body = document.body;
    var height = Math.max(root ? root.scrollHeight : 0, body ? body.scrollHeight : 0, body ? body.offsetHeight : 0);
    if (height > 0) window.parent.postMessage({ type: "korvane:mockup-height", height: height }, "*");
  }
  if (document.readyState !== "loading") report();
  else document.addEventListener("DOMContentLoaded", report);
  window.addEventListener("load", report);
  window.addEventListener("message", function (event) {
    if (event.data && event.data.type === "korvane:mockup-remeasure") report();
  });
  if (typeof ResizeObserver === "function") {
    var watch = function () {
      if (document.body) new ResizeObserver(report).observe(document.body);
    };
    if (document.body) watch();
    else document.addEventListener("DOMContentLoaded", watch);
  } else {
    window.addEventListener("resize", report);
  }
})();
