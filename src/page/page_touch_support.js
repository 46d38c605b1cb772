"use strict";
// Runs in the page's own world of every frame, before the document's scripts. Two things the
// page's world itself must see: pointer capture of the page side's pointers (whose ids, from
// firstId on, the engine does not know and would refuse with NotFoundError), and a touchscreen
// said from the first document on, where the engine says so only after a first touch.
// Nothing here guards anything: page script that replaces it only harms its own input.
(function (firstId, maxTouchPoints) {
  const elementProto = Element.prototype;
  const nativeSet = elementProto.setPointerCapture;
  const nativeRelease = elementProto.releasePointerCapture;
  const nativeHas = elementProto.hasPointerCapture;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const listen = EventTarget.prototype.addEventListener;
  const unlisten = EventTarget.prototype.removeEventListener;
  const PlainEvent = Event;
  const Exception = DOMException;
  const defineProperty = Object.defineProperty;
  const isConnected = Object.getOwnPropertyDescriptor(Node.prototype, "isConnected").get;
  const apply = Reflect.apply;
  const captured = new Map();
  const capturedGet = Map.prototype.get, capturedSet = Map.prototype.set,
    capturedDelete = Map.prototype.delete;

  // The pen rides on the engine's mouse pointer, whose capture the engine keeps.
  const mousePointer = 1;
  const method = (name, body) =>
    defineProperty(elementProto, name, {value: body, writable: true, enumerable: true,
                                        configurable: true});
  const ask = (element, what, id) => {
    if (!apply(isConnected, element, [])) {
      throw new Exception("The element is not in a document", "InvalidStateError");
    }
    apply(dispatch, element, [new PlainEvent("orvel-pointer-" + what + "-" + id,
                                             {bubbles: true, composed: true})]);
  };
  method("setPointerCapture", {setPointerCapture(pointerId) {
    const id = +pointerId;
    if (id === firstId) return apply(nativeSet, this, [mousePointer]);
    if (id > firstId) return ask(this, "capture", id);
    return apply(nativeSet, this, arguments);
  }}.setPointerCapture);
  method("releasePointerCapture", {releasePointerCapture(pointerId) {
    const id = +pointerId;
    if (id === firstId) return apply(nativeRelease, this, [mousePointer]);
    if (id > firstId) return ask(this, "release", id);
    return apply(nativeRelease, this, arguments);
  }}.releasePointerCapture);
  method("hasPointerCapture", {hasPointerCapture(pointerId) {
    const id = +pointerId;
    if (id === firstId) return apply(nativeHas, this, [mousePointer]);
    if (id > firstId) return apply(capturedGet, captured, [id]) === this;
    return apply(nativeHas, this, arguments);
  }}.hasPointerCapture);
  // Who holds a touch pointer, as the page side's capture events say.
  apply(listen, self, ["gotpointercapture", (event) => {
    if (event.pointerId > firstId) apply(capturedSet, captured, [event.pointerId, event.target]);
  }, true]);
  apply(listen, self, ["lostpointercapture", (event) => {
    if (event.pointerId > firstId) apply(capturedDelete, captured, [event.pointerId]);
  }, true]);

  if (!maxTouchPoints) return;
  const navigatorProto = Navigator.prototype;
  if (!navigator.maxTouchPoints) {
    defineProperty(navigatorProto, "maxTouchPoints",
                   {get: {get maxTouchPoints() { return maxTouchPoints; }}.__lookupGetter__(
                      "maxTouchPoints"), enumerable: true, configurable: true});
  }
  // The touch events' handler attributes, where the engine has not made them yet.
  const handlers = new WeakMap();
  const handlersGet = WeakMap.prototype.get, handlersSet = WeakMap.prototype.set;
  const owners = [self, Document.prototype, HTMLElement.prototype];
  for (const type of ["touchstart", "touchmove", "touchend", "touchcancel"]) {
    const name = "on" + type;
    if (name in self) continue;
    for (const owner of owners) {
      defineProperty(owner, name, {
        get() { return apply(handlersGet, handlers, [this ?? self])?.[type] ?? null; },
        set(value) {
          // A bare assignment in strict code calls the global's setter with no receiver.
          const that = this ?? self;
          let own = apply(handlersGet, handlers, [that]);
          if (!own) apply(handlersSet, handlers, [that, own = {__proto__: null}]);
          if (own["listener-" + type]) apply(unlisten, that, [type, own["listener-" + type]]);
          own[type] = typeof value === "function" ? value : null;
          own["listener-" + type] = null;
          if (!own[type]) return;
          const handler = own[type];
          own["listener-" + type] = function (event) {
            if (apply(handler, this, [event]) === false) event.preventDefault();
          };
          apply(listen, that, [type, own["listener-" + type]]);
        },
        enumerable: true, configurable: true,
      });
    }
  }
})
