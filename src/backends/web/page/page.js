// The page's side of pixmar in the browser: the controls, the two modules
// (each created only when its level set is first chosen), and the functions
// the back end calls through Module.page (src/backends/web/WebBackend.cpp).
'use strict';
(function () {
  const $ = (id) => document.getElementById(id);
  const factories = { 'pixmar': window.createPixmar, 'pixmar-mono': window.createPixmarMono };
  const modules = {};  // program name -> promise of its module
  let module = null;  // the module of the run in progress
  let running = false;
  let chosenFile = null;

  // The 16 PC text colours.
  const PcColours = ['#000', '#00a', '#0a0', '#0aa', '#a00', '#a0a', '#a50', '#aaa',
    '#555', '#55f', '#5f5', '#5ff', '#f55', '#f5f', '#ff5', '#fff'];

  // ---- the options: the controls compose the command line's text --------
  const optionBoxes = ['c', 'd', 's', 'g', 't', 'p', 'f', 'v'];
  function composeOptions() {
    const words = [$('size').value];
    if ($('opt-c').checked) words.push('/c');
    if ($('opt-a').value) words.push($('opt-a').value);
    for (const o of optionBoxes.slice(1)) if ($('opt-' + o).checked) words.push('/' + o);
    $('options').value = words.join(' ');
    showCommand();
  }
  function pictureName() { return chosenFile ? chosenFile.name : 'IMAGE'; }
  function showCommand() {
    $('command').textContent = $('levels').value + ' ' + quoteName(pictureName()) + ' ' +
      $('options').value;
  }
  function quoteName(name) { return /^[\w.+\-$]+$/.test(name) ? name : "'" + name + "'"; }
  for (const id of ['size', 'opt-a', ...optionBoxes.map((o) => 'opt-' + o)])
    $(id).addEventListener('change', composeOptions);
  $('options').addEventListener('input', showCommand);
  $('options').addEventListener('keydown', (e) => {
    if (e.key === 'Enter') { e.preventDefault(); convert(); }
  });

  // ---- the picture: file picker, drop, paste -------------------------------
  function choose(file) {
    if (!file) return;
    chosenFile = file;
    $('chosen').textContent = file.name;
    showCommand();
  }
  $('picture').addEventListener('change', () => choose($('picture').files[0]));
  document.addEventListener('dragover', (e) => { e.preventDefault(); document.body.classList.add('dragging'); });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('dragging');
    if (e.dataTransfer && e.dataTransfer.files.length) choose(e.dataTransfer.files[0]);
  });
  document.addEventListener('paste', (e) => {
    const items = e.clipboardData ? Array.from(e.clipboardData.files) : [];
    if (items.length) { e.preventDefault(); choose(items[0]); }
  });

  // ---- the level set ------------------------------------------------------
  const AnswerLabels = {
    'pixmar': ['1 blanc', '2 gris clair', '3 gris foncé', '4 noir'],
    'pixmar-mono': ['1 blanc', '2 trame', '3 noir'],
  };
  function showLevels() {
    const labels = AnswerLabels[$('levels').value];
    for (let i = 1; i <= 4; ++i) {
      const b = $('answer-' + i);
      b.hidden = i > labels.length;
      if (i <= labels.length) b.textContent = labels[i - 1];
    }
    showCommand();
  }
  $('levels').addEventListener('change', () => { showLevels(); loadModule($('levels').value); });

  function decodeBase64(text) {
    const binary = atob(text.trim());
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }
  // The module of a program, created the first time it is asked for.
  function loadModule(name) {
    if (!modules[name]) {
      const wasm = decodeBase64($('wasm-' + name).textContent);
      modules[name] = factories[name]({ wasmBinary: wasm, page: hooks, print: () => {}, printErr: () => {} });
    }
    return modules[name];
  }

  // ---- what the back end calls -------------------------------------------
  const pageCanvas = $('page');
  const pageContext = pageCanvas.getContext('2d', { alpha: false });
  let keys = [];
  let keyWaiter = null;
  let decoded = null;  // { context, width, height } of the picture being imported
  let audio = null;
  const yieldChannel = new MessageChannel();
  let yieldResume = null;
  yieldChannel.port1.onmessage = () => { const r = yieldResume; yieldResume = null; if (r) r(); };

  const hooks = {
    present(framePtr) {
      const pixels = new Uint8ClampedArray(module.HEAPU8.buffer, framePtr, 4 * 64000);
      pageContext.putImageData(new ImageData(pixels, 320, 200), 0, 0);
    },
    mode(graphics) { document.body.dataset.mode = graphics ? 'graphics' : 'text'; },
    text(text, attribute) {
      const span = document.createElement('span');
      span.textContent = text;
      span.style.color = PcColours[attribute & 15];
      if ((attribute >> 4) & 7) span.style.background = PcColours[(attribute >> 4) & 7];
      const screen = $('screen');
      screen.appendChild(span);
      screen.scrollTop = screen.scrollHeight;
    },
    textCleared() { $('screen').textContent = ''; },
    takeKey() { return keys.length ? keys.shift() : -1; },
    waitKey(question) {
      if (keys.length) return Promise.resolve(keys.shift());
      $('question').textContent = question;
      $('asking').hidden = false;
      return new Promise((resolve) => { keyWaiter = resolve; });
    },
    yieldToBrowser() {
      return new Promise((resolve) => { yieldResume = resolve; yieldChannel.port2.postMessage(0); });
    },
    click(halfPeriodSteps) {
      if (!audio || audio.state !== 'running' || halfPeriodSteps <= 0) return;
      // One period of a square wave, each delay step 5 µs, as the speaker's pulse.
      const half = Math.max(1, Math.round(halfPeriodSteps * 5e-6 * audio.sampleRate));
      const buffer = audio.createBuffer(1, 2 * half, audio.sampleRate);
      const samples = buffer.getChannelData(0);
      for (let i = 0; i < 2 * half; ++i) samples[i] = i < half ? 0.25 : -0.25;
      const source = audio.createBufferSource();
      source.buffer = buffer;
      source.connect(audio.destination);
      source.start();
    },
    message(text, isError) {
      const line = document.createElement('p');
      line.textContent = text;
      if (isError) line.className = 'error';
      $('message').appendChild(line);
    },
    async decodePicture(filePtr, size, dimensionsPtr, wantWidth, wantHeight) {
      const bytes = module.HEAPU8.slice(filePtr, filePtr + size);
      decoded = null;
      // A JPEG reduced in the DCT, where the browser has WebCodecs.
      if (wantWidth > 0 && typeof ImageDecoder === 'function') {
        try {
          const decoder = new ImageDecoder({ data: bytes, type: 'image/jpeg',
            desiredWidth: wantWidth, desiredHeight: wantHeight, colorSpaceConversion: 'none' });
          const { image } = await decoder.decode();
          decoder.close();
          if (image.displayWidth === wantWidth && image.displayHeight === wantHeight)
            decoded = { bitmap: image, context: null, width: wantWidth, height: wantHeight };
          else
            image.close();
        } catch (e) {
          decoded = null;
        }
      }
      if (!decoded) {
        try {
          const bitmap = await createImageBitmap(new Blob([bytes]), {
            imageOrientation: 'from-image', colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
          decoded = { bitmap, context: null, width: bitmap.width, height: bitmap.height };
        } catch (e) {
          return 0;
        }
      }
      module.HEAP32[dimensionsPtr >> 2] = decoded.width;
      module.HEAP32[(dimensionsPtr >> 2) + 1] = decoded.height;
      return 1;
    },
    async drawPicture(width, height, ground) {
      let bitmap = decoded.bitmap;
      try {
        if (width !== decoded.width || height !== decoded.height) {
          const reduced = await createImageBitmap(bitmap, {
            resizeWidth: width, resizeHeight: height, resizeQuality: 'medium' });
          bitmap.close();
          bitmap = decoded.bitmap = reduced;
        }
        const canvas = new OffscreenCanvas(width, height);
        const context = canvas.getContext('2d', { alpha: false, willReadFrequently: true });
        // Transparency laid on the ground.
        context.fillStyle = `rgb(${ground}, ${ground}, ${ground})`;
        context.fillRect(0, 0, width, height);
        context.drawImage(bitmap, 0, 0);
        decoded = { bitmap: null, context, width, height };
      } catch (e) {
        return 0;
      } finally {
        bitmap.close();
      }
      return 1;
    },
    readPictureRows(firstRow, rows, rgbaPtr) {
      const data = decoded.context.getImageData(0, firstRow, decoded.width, rows).data;
      module.HEAPU8.set(data, rgbaPtr);
    },
    releasePicture() {
      if (decoded && decoded.bitmap) decoded.bitmap.close();
      decoded = null;
    },
  };

  // ---- keys and answer buttons -------------------------------------------
  function giveKey(key) {
    if (!running) return;
    if (keyWaiter) {
      const w = keyWaiter;
      keyWaiter = null;
      $('asking').hidden = true;
      $('question').textContent = '';
      w(key);
    } else if (keys.length < 16) {
      keys.push(key);
    }
  }
  // The key text of a key event, from the module. Called while the run is
  // suspended: a plain call (ccall would take over the run's own promise),
  // its strings on the module's stack.
  function keyText(e) {
    const stack = module.stackSave();
    const string = (text) => {
      const size = module.lengthBytesUTF8(text) + 1;
      const at = module.stackAlloc(size);
      module.stringToUTF8(text, at, size);
      return at;
    };
    try {
      return module._pixmar_key_text(string(e.code || ''), string(e.key || ''), e.altKey ? 1 : 0,
        e.ctrlKey || e.metaKey ? 1 : 0);
    } finally {
      module.stackRestore(stack);
    }
  }
  function startAudio() {
    if (audio) { if (audio.state === 'suspended') audio.resume(); return; }
    const Context = window.AudioContext || window.webkitAudioContext;
    if (Context) audio = new Context();
  }
  document.addEventListener('pointerdown', startAudio, true);
  document.addEventListener('keydown', (e) => {
    startAudio();
    if (!running || !module) return;
    if (e.target && e.target.id === 'options') return;
    const key = keyText(e);
    if (key < 0) return;
    e.preventDefault();
    giveKey(key);
  });
  for (let i = 1; i <= 4; ++i)
    $('answer-' + i).addEventListener('click', () => giveKey(48 + i));

  // ---- a conversion -------------------------------------------------------
  let downloadUrls = [];
  function clearResult() {
    $('message').textContent = '';
    for (const url of downloadUrls) URL.revokeObjectURL(url);
    downloadUrls = [];
    for (const id of ['download', 'download-png']) {
      const a = $(id);
      a.hidden = true;
      a.removeAttribute('href');
      a.removeAttribute('download');
    }
    $('preview').hidden = true;
    $('preview').removeAttribute('src');
    $('grob').classList.add('empty');
    $('screen').textContent = '';
    $('asking').hidden = true;
  }
  function offer(id, name, bytes, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    downloadUrls.push(url);
    const a = $(id);
    a.href = url;
    a.download = name;
    a.textContent = 'Télécharger ' + name;
    a.hidden = false;
    return url;
  }
  function showGrob(index) {
    const width = module._pixmar_grob_width(index);
    if (!width) return;
    const height = module._pixmar_grob_height();
    const pixels = module.HEAPU8.subarray(module._pixmar_grob_pixels(),
      module._pixmar_grob_pixels() + width * height);
    const canvas = $('grob');
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d');
    const image = context.createImageData(width, height);
    const words = new Uint32Array(image.data.buffer);
    for (let i = 0; i < width * height; ++i)
      words[i] = 0xFF000000 | (pixels[i] * 0x010101);
    context.putImageData(image, 0, 0);
    const scale = Math.max(1, Math.min(3, Math.floor(480 / width)));
    canvas.style.width = width * scale + 'px';
    canvas.style.height = height * scale + 'px';
    canvas.classList.remove('empty');
  }
  function showOutputs() {
    const count = module._pixmar_output_count();
    for (let i = 0; i < count; ++i) {
      const name = module.UTF8ToString(module._pixmar_output_name(i));
      const data = module._pixmar_output_data(i);
      const bytes = module.HEAPU8.slice(data, data + module._pixmar_output_size(i));
      if (name.endsWith('.png')) {
        const url = offer('download-png', name, bytes, 'image/png');
        $('preview').src = url;
        $('preview').hidden = false;
      } else {
        offer('download', name, bytes, 'application/octet-stream');
        showGrob(i);
      }
    }
  }

  // A picture of a format the program does not know but the browser reads
  // (AVIF…), as the pixels the browser decodes, upright, with their alpha,
  // in a PAM (P7, RGB and alpha), which the program reads as its own; null
  // when the browser cannot read it either (the program then says what it
  // says of such a file).
  async function asPortableArbitraryMap(bytes) {
    let bitmap;
    try {
      bitmap = await createImageBitmap(new Blob([bytes]), {
        imageOrientation: 'from-image', colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    } catch (e) {
      return null;
    }
    const { width, height } = bitmap;
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext('2d', { willReadFrequently: true });
    context.drawImage(bitmap, 0, 0);
    bitmap.close();
    const header = new TextEncoder().encode(
      `P7\nWIDTH ${width}\nHEIGHT ${height}\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n`);
    const out = new Uint8Array(header.length + 4 * width * height);
    out.set(header);
    const rows = Math.max(1, Math.floor((1 << 18) / width));
    for (let y = 0; y < height; y += rows) {
      const rgba = context.getImageData(0, y, width, Math.min(rows, height - y)).data;
      out.set(rgba, header.length + 4 * width * y);
    }
    return out;
  }

  async function convert() {
    if (running) return;
    clearResult();
    running = true;
    document.body.classList.add('running');
    // The keys typed from now on answer the run, wherever the focus was.
    pageCanvas.focus();
    $('convert').disabled = true;
    $('levels').disabled = true;
    const started = performance.now();
    try {
      const program = $('levels').value;
      // Without a picture the program shows its banner.
      const [bytes, loaded] = await Promise.all([
        chosenFile ? chosenFile.arrayBuffer().then((b) => new Uint8Array(b)) : new Uint8Array(0),
        loadModule(program)]);
      module = loaded;
      module.HEAPU8.set(bytes, module._pixmar_picture_buffer(bytes.length));
      if (!module._pixmar_picture_known()) {
        const pixels = await asPortableArbitraryMap(bytes);
        if (pixels) module.HEAPU8.set(pixels, module._pixmar_picture_buffer(pixels.length));
      }
      keys = [];
      const code = await module.ccall('pixmar_run', 'number', ['string', 'string'],
        [chosenFile ? chosenFile.name : '', $('options').value], { async: true });
      showOutputs();
      if (!chosenFile) hooks.message('Choisissez une image : le fichier, ou déposez-la sur la page, ou collez-la.', false);
      document.body.dataset.exitCode = String(code);
    } catch (e) {
      hooks.message('Erreur interne de la page : ' + e, true);
      document.body.dataset.exitCode = 'erreur';
      // A module that has failed is not used again: the next run makes a new one.
      delete modules[$('levels').value];
    } finally {
      document.body.dataset.lastRunMs = String(performance.now() - started);
      running = false;
      keyWaiter = null;
      $('asking').hidden = true;
      $('question').textContent = '';
      $('convert').disabled = false;
      $('levels').disabled = false;
      document.body.classList.remove('running');
      document.body.dataset.runs = String(Number(document.body.dataset.runs || 0) + 1);
    }
  }
  $('convert').addEventListener('click', convert);

  showLevels();
  composeOptions();
  document.body.dataset.ready = '1';
  // The level set shown is made ready once the page is up; the other one
  // only when it is chosen.
  (window.requestIdleCallback || setTimeout)(() => loadModule($('levels').value));
  // For scripts and tests: the page and palette of the module last run.
  window.pixmar = {
    pageAndPalette() {
      if (!module) return null;
      const p = module._pixmar_page(), q = module._pixmar_palette();
      return { page: Array.from(module.HEAPU8.subarray(p, p + 64000)),
               palette: Array.from(module.HEAPU8.subarray(q, q + 768)) };
    },
    memoryBytes() { return module ? module.HEAPU8.length : 0; },
    loaded(name) { return !!modules[name]; },
  };
})();
