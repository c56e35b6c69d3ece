// Listens to the page's scrolls from the moment of the call on. The browser delivers a scroll
// event in the frame after the scroll, so one made just before a menu opened (the sidebar
// scrolling a row into view under the pointer that right-clicks it) would reach the menu's
// listener and close it at once; events delivered before the next animation frame belong to
// such earlier scrolls and are passed over.
export function listenToScrollsFromNow(onScroll: (event: Event) => void): () => void {
  let listening = false;
  const frame = requestAnimationFrame(() => {
    listening = true;
  });
  const listener = (event: Event) => {
    if (listening) onScroll(event);
  };
  window.addEventListener("scroll", listener, true);
  return () => {
    cancelAnimationFrame(frame);
    window.removeEventListener("scroll", listener, true);
  };
}
