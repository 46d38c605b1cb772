// The dialog wrapper, run by the page side (dialog_calls.cpp) in every frame and applied to the
// native functions that report a dialog call's start and end, a print() call, and an input's
// showPicker() call (which opens a file or colour chooser with no click the guards could see).
// Runs in the page's own world, but before any of its scripts, so what it takes from the
// world (Reflect.apply, the engine's dialog functions) is still the engine's. Strict, so no
// function the page passes in (a message's toString) can climb to the wrapper's callers.
"use strict";
(function (report, end, reportPrint, reportPicker) {
  const apply = Reflect.apply;
  const defineProperty = Object.defineProperty;
  const self = window;
  for (const name of ["alert", "confirm", "prompt", "print"]) {
    const engine = self[name];
    if (typeof engine !== "function") continue;
    const wrapped = {
      [name](...args) {
        // The engine asks for the print dialog after print() has returned: that report
        // stands on its own, in the order of the calls.
        if (name === "print") reportPrint(); else report();
        try {
          return apply(engine, self, args);
        } finally {
          end();
        }
      },
    }[name];
    defineProperty(self, name, {value: wrapped, writable: true, enumerable: true,
                                configurable: true});
  }
  // Reported as the document whose world this is: a script reaches the inputs of documents of
  // its own origin only, so the report names the origin that asks.
  const inputs = self.HTMLInputElement && self.HTMLInputElement.prototype;
  const showPicker = inputs && inputs.showPicker;
  if (typeof showPicker === "function") {
    const wrapped = {
      showPicker() {
        reportPicker();
        return apply(showPicker, this, []);
      },
    }.showPicker;
    defineProperty(inputs, "showPicker", {value: wrapped, writable: true, enumerable: true,
                                          configurable: true});
  }
})
