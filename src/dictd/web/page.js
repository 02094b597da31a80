// SPDX-License-Identifier: MIT
(() => {
  'use strict';
  const form = document.getElementById('search');
  const input = document.getElementById('q');
  const list = document.getElementById('suggestions');
  const strategy = document.getElementById('strategy');
  const results = document.getElementById('results');
  const status = document.getElementById('status');
  const boxes = Array.from(form.querySelectorAll('input[name="db"]'));
  const titles = {};
  boxes.forEach((box) => { titles[box.value] = box.dataset.title; });

  const SUGGEST_DELAY_MS = 150;
  const MOST_SUGGESTIONS = 12;
  let suggestTimer = 0;
  let suggestCount = 0;
  let suggestAbort = null;
  let searchCount = 0;
  let searchAbort = null;
  let active = -1;

  // The databases to search: none named when every box is ticked.
  function chosen() {
    const on = boxes.filter((box) => box.checked).map((box) => box.value);
    return on.length === boxes.length ? [] : on;
  }

  function query(word, how, databases) {
    const params = new URLSearchParams();
    params.set('q', word);
    params.set('strategy', how);
    databases.forEach((db) => params.append('db', db));
    return params.toString();
  }

  function pageUrl(word, how, databases) { return '/?' + query(word, how, databases); }
  function apiUrl(kind, word, how, databases) { return '/api/' + kind + '?' + query(word, how, databases); }

  function element(tag, className, text) {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // Appends the text, each occurrence of the word in a <mark>.
  function marked(parent, text, word) {
    let at = 0;
    if (word) {
      for (let found = text.indexOf(word); found >= 0; found = text.indexOf(word, at)) {
        parent.append(text.slice(at, found), element('mark', null, word));
        at = found + word.length;
      }
    }
    parent.append(text.slice(at));
  }

  // Fills `parent` with a line's text; the word its "→" refers to (right
  // behind the first arrow) becomes a link that looks it up.
  function linked(parent, text, link, word) {
    const arrow = text.indexOf('\u2192');
    const at = arrow + 1;
    if (link === undefined || link === null || arrow < 0 || !text.startsWith(link, at)) {
      marked(parent, text, word);
      return parent;
    }
    marked(parent, text.slice(0, at), word);
    const a = element('a', 'ref');
    a.href = pageUrl(link, 'exact', chosen());
    a.dataset.word = link;
    marked(a, link, word);
    parent.append(a);
    marked(parent, text.slice(at + link.length), word);
    return parent;
  }

  function render(answer) {
    const groups = new Map();
    answer.entries.forEach((entry) => {
      if (!groups.has(entry.dictionary)) groups.set(entry.dictionary, []);
      groups.get(entry.dictionary).push(entry);
    });
    const sections = [];
    groups.forEach((entries, db) => {
      const section = element('section', 'dictionary');
      section.dataset.db = db;
      const h2 = element('h2', null, titles[db] || db);
      h2.append(element('span', 'db', db));
      section.append(h2);
      entries.forEach((entry) => {
        const article = element('article', 'entry');
        article.append(linked(element('h3', 'headword'), entry.headword, entry.headword_link,
          answer.query));
        const links = new Map(entry.links.map((l) => [l.line, l.word]));
        entry.body.forEach((text, i) =>
          article.append(linked(element('div', 'line'), text, links.get(i), answer.query)));
        section.append(article);
      });
      sections.push(section);
    });
    results.replaceChildren(...sections);
    const count = answer.entries.length;
    status.textContent = count === 0 ? 'No entries for \u201c' + answer.query + '\u201d.'
      : count + (count === 1 ? ' entry' : ' entries') + ' for \u201c' + answer.query + '\u201d.';
  }

  function search(word, how, databases, remember) {
    hideSuggestions();
    if (suggestAbort) suggestAbort.abort();
    clearTimeout(suggestTimer);
    if (searchAbort) searchAbort.abort();
    const mine = ++searchCount;
    searchAbort = new AbortController();
    if (remember) history.pushState({ word, how, databases }, '', pageUrl(word, how, databases));
    document.title = word + ' \u2014 navu';
    status.textContent = 'Looking up \u201c' + word + '\u201d\u2026';
    fetch(apiUrl('define', word, how, databases), { signal: searchAbort.signal })
      .then((response) => response.json().then((body) => ({ ok: response.ok, body })))
      .then(({ ok, body }) => {
        if (mine !== searchCount) return;
        if (!ok) {
          results.replaceChildren();
          status.textContent = body.error ? body.error.message : 'The search failed.';
          return;
        }
        render(body);
      })
      .catch((error) => {
        if (error.name !== 'AbortError' && mine === searchCount) {
          status.textContent = 'The server cannot be reached.';
        }
      });
  }

  // Suggestions: prefix and fuzzy-prefix matches, the latest request's.
  function hideSuggestions() {
    list.hidden = true;
    list.replaceChildren();
    active = -1;
    input.setAttribute('aria-expanded', 'false');
    input.removeAttribute('aria-activedescendant');
  }

  function showSuggestions(matches) {
    list.replaceChildren();
    active = -1;
    input.removeAttribute('aria-activedescendant');
    matches.forEach((match, i) => {
      const item = element('li', null, match.word);
      item.id = 'suggestion-' + i;
      item.setAttribute('role', 'option');
      item.setAttribute('aria-selected', 'false');
      item.dataset.word = match.word;
      item.append(element('span', 'db', match.dictionary));
      item.addEventListener('mousedown', (event) => {
        event.preventDefault();
        choose(match.word);
      });
      list.append(item);
    });
    list.hidden = matches.length === 0;
    input.setAttribute('aria-expanded', matches.length === 0 ? 'false' : 'true');
  }

  function suggest() {
    const word = input.value.trim();
    if (suggestAbort) suggestAbort.abort();
    const mine = ++suggestCount;
    if (!word) {
      hideSuggestions();
      return;
    }
    suggestAbort = new AbortController();
    const signal = suggestAbort.signal;
    const databases = chosen();
    const ask = (how) => fetch(apiUrl('match', word, how, databases), { signal })
      .then((response) => (response.ok ? response.json() : { matches: [] }));
    // Where no headword begins with the word, those one edit away: a typo.
    Promise.all([ask('prefix'), ask('fuzzyprefix')])
      .then(([prefix, fuzzy]) => (prefix.matches.length + fuzzy.matches.length > 0
        ? prefix.matches.concat(fuzzy.matches)
        : ask('lev').then((near) => near.matches)))
      .then((found) => {
        if (mine !== suggestCount || input.value.trim() !== word) return;
        const seen = new Set();
        const matches = [];
        found.forEach((match) => {
          if (seen.has(match.word) || matches.length >= MOST_SUGGESTIONS) return;
          seen.add(match.word);
          matches.push(match);
        });
        showSuggestions(matches);
      })
      .catch(() => {});
  }

  function highlight(index) {
    const items = Array.from(list.children);
    if (items.length === 0) return;
    active = (index + items.length) % items.length;
    items.forEach((item, i) => item.setAttribute('aria-selected', i === active ? 'true' : 'false'));
    input.setAttribute('aria-activedescendant', items[active].id);
    items[active].scrollIntoView({ block: 'nearest' });
  }

  function choose(word) {
    input.value = word;
    search(word, strategy.value, chosen(), true);
  }

  function fromAddress() {
    const params = new URLSearchParams(location.search);
    const word = params.get('q') || '';
    const how = params.get('strategy') || 'fuzzy';
    const databases = params.getAll('db').filter((db) => db && db !== '*');
    input.value = word;
    if (Array.from(strategy.options).some((option) => option.value === how)) strategy.value = how;
    boxes.forEach((box) => { box.checked = databases.length === 0 || databases.includes(box.value); });
    if (word) {
      search(word, how, databases, false);
    } else {
      results.replaceChildren();
      status.textContent = '';
      document.title = 'navu';
    }
  }

  input.addEventListener('input', () => {
    clearTimeout(suggestTimer);
    suggestTimer = setTimeout(suggest, SUGGEST_DELAY_MS);
  });
  input.addEventListener('keydown', (event) => {
    if (event.key === 'ArrowDown' && !list.hidden) {
      event.preventDefault();
      highlight(active + 1);
    } else if (event.key === 'ArrowUp' && !list.hidden) {
      event.preventDefault();
      highlight(active - 1);
    } else if (event.key === 'Escape') {
      hideSuggestions();
    } else if (event.key === 'Enter' && active >= 0 && !list.hidden) {
      event.preventDefault();
      choose(list.children[active].dataset.word);
    }
  });
  input.addEventListener('blur', () => setTimeout(hideSuggestions, 100));
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    const word = input.value.trim();
    if (word) search(word, strategy.value, chosen(), true);
  });
  results.addEventListener('click', (event) => {
    const link = event.target.closest('a.ref');
    if (!link || event.button !== 0 || event.ctrlKey || event.metaKey || event.shiftKey) return;
    event.preventDefault();
    input.value = link.dataset.word;
    strategy.value = 'exact';
    search(link.dataset.word, 'exact', chosen(), true);
  });
  window.addEventListener('popstate', fromAddress);
  history.replaceState(null, '', location.href);
  input.focus();
})();
