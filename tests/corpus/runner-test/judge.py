# The runner test's judge: a success is decoded, a refusal with a line is refused.
def judge(corpus_dir, entry, status, out_dir, log_line):
    if status == "ok":
        return "decoded", ""
    if log_line:
        return "refused", log_line
    return "failed", "refused without a line"
