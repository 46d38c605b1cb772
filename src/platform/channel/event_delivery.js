// Evaluated in a listening page, applied to [document id, handler ids, event name, payload as
// JSON text].
// Answers true only when the page's current document is the one that registered the handlers;
// the native side forgets them otherwise.
(function (args) {
  'use strict';
  const deliver = window.__ORVEL_IPC_DELIVER__;
  return typeof deliver === 'function' && deliver(args[0], args[1], args[2], args[3]) === true;
})
