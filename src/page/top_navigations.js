// The top-navigation reporter, run by the page side (top_navigations.cpp) in the guards' own
// world of the top frame and applied to the native function that reports a navigation's address.
// The engine fires "navigate" at the top document's navigation object when that document or
// one of its origin starts a navigation of the top frame, before it asks the program about it;
// for a document of another origin it fires nothing, and so nothing is reported. The guards'
// world has its own navigation object and getters, which page script cannot reach.
"use strict";
(function (report) {
  const navigation = self.navigation;
  if (!navigation) return;
  const get = (type, name) => Object.getOwnPropertyDescriptor(type.prototype, name).get;
  const destination = get(NavigateEvent, "destination");
  const downloadRequest = get(NavigateEvent, "downloadRequest");
  const sameDocument = get(NavigationDestination, "sameDocument");
  const url = get(NavigationDestination, "url");
  const apply = Reflect.apply;
  navigation.addEventListener("navigate", (event) => {
    // A download replaces nothing, and a move within the document loads nothing.
    if (apply(downloadRequest, event, []) !== null) return;
    const target = apply(destination, event, []);
    if (apply(sameDocument, target, [])) return;
    report(apply(url, target, []));
  });
})
