// ---- the INSTRUMENT screen's input

function instrKey(e) {
  if (e.altKey) return false;
  const index = holdNote(e);
  if (index >= 0) jamNote(index);
  return true;
}
