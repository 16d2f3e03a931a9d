// A panel the bar's button opens over the game (the best scores, the
// board): `open` fills and shows it; its close button, Escape and a click
// on the backdrop outside its box close it; then the focus goes back to the
// button, unless the panel closed to watch a replay, which the keys then
// play.
export function keepPanel({opener, dialog, closeButton, open, watching}) {
  opener.addEventListener('click', open);
  closeButton.addEventListener('click', () => dialog.close());
  dialog.addEventListener('close', () => {
    if (watching()) opener.blur();
    else opener.focus();
  });
  dialog.addEventListener('click', (event) => {
    if (event.target !== dialog) return;
    const box = dialog.getBoundingClientRect();
    if (event.clientX < box.left || event.clientX > box.right ||
        event.clientY < box.top || event.clientY > box.bottom)
      dialog.close();
  });
}
