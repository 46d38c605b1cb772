// The link-download guard, run by the page side (frame_downloads.cpp) in the guards' own world
// of every frame and applied to `foreign`: whether the frame's document is of another origin
// than the top document's, fixed when the document gets its window (a document keeps its
// origin). The guards' world has its own navigation object for the document; its listener is
// the first, and what the page's listeners do cannot undo a cancelled navigation.
"use strict";
(function (foreign) {
  const navigation = self.navigation;
  if (!navigation) return;
  const activation = navigator.userActivation;
  const isActive = Object.getOwnPropertyDescriptor(UserActivation.prototype, "isActive").get;
  const downloadRequest =
      Object.getOwnPropertyDescriptor(NavigateEvent.prototype, "downloadRequest").get;
  const cancel = Event.prototype.preventDefault;
  const apply = Reflect.apply;
  navigation.addEventListener("navigate", (event) => {
    if (apply(downloadRequest, event, []) === null) return;
    if (foreign || !apply(isActive, activation, [])) apply(cancel, event, []);
  });
})
