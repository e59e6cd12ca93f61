// Files dropped on the window reach the page as drag events with their paths, sent by the
// native side. A drop that slips past it must not make the webview open the file in place
// of the page.
(function () {
  'use strict';
  function holdsFiles(event) {
    var types = event.dataTransfer && event.dataTransfer.types;
    return !!types && Array.prototype.indexOf.call(types, 'Files') >= 0;
  }
  ['dragover', 'drop'].forEach(function (type) {
    window.addEventListener(type, function (event) {
      if (holdsFiles(event)) event.preventDefault();
    });
  });
})();
