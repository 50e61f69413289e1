"""Knowledge bases on threads: ten at once, each with its own knowledge base, give what each
gives alone; `tell` lets other threads run; threads that share one knowledge base take
turns."""

import threading
import time

import corrax

CLOSURE = "<X> IS1 <Y> -> <Y> IS1 <Z> -> <X> IS1 <Z> ◊"


def chain(prefix, length):
    """A chain of `length` facts over names of their own, one sentence each."""
    return [f"{prefix}n{i} IS1 {prefix}n{i + 1} ◊" for i in range(length)]


def tell_and_answer(index):
    kb = corrax.KnowledgeBase()
    kb.tell(CLOSURE)
    for sentence in chain(f"t{index}", 40 + index):
        kb.tell(sentence)
    return [f.text for f in kb.ask(f"t{index}n0 IS1 <Y>")], [f.text for f in kb.facts()]


def test_ten_threads_each_with_its_own_knowledge_base_answer_as_one_alone():
    alone = [tell_and_answer(i) for i in range(10)]
    results = [None] * 10
    start = threading.Barrier(10)

    def work(index):
        start.wait()
        results[index] = tell_and_answer(index)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(10)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == alone
    for i, (answers, facts) in enumerate(alone):
        assert len(answers) == 40 + i and len(facts) == (40 + i) * (41 + i) // 2


def test_tell_lets_other_threads_run():
    kb = corrax.KnowledgeBase()
    kb.tell(CLOSURE)
    text = " ".join(chain("", 400))
    telling = threading.Thread(target=kb.tell, args=(text,))
    gaps, last = [], time.perf_counter()
    began = last
    telling.start()
    while telling.is_alive():
        now = time.perf_counter()
        gaps.append(now - last)
        last = now
    took = time.perf_counter() - began
    telling.join()
    assert len(kb) == 400 * 401 // 2
    # holding the GIL, the telling would stop this loop for all of its time
    assert took > 0.05 and max(gaps) < took / 2, (took, max(gaps))


def test_threads_sharing_a_knowledge_base_take_turns():
    kb = corrax.KnowledgeBase()
    kb.tell(CLOSURE)
    counts = []
    kb.on_fact(lambda fact: counts.append(len(kb)))

    def work(index):
        for sentence in chain(f"s{index}", 30):
            kb.tell(sentence)
            kb.ask(f"s{index}n0 IS1 <Y>")

    threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert len(kb) == 4 * 30 * 31 // 2
    assert counts == list(range(1, len(kb) + 1))
