"""The README's Python example runs as printed, and says what the README says it prints."""

import re
import subprocess
import sys

from conftest import REPOSITORY, SAMPLES, python_environment


def test_the_readme_example(tmp_path):
    readme = (REPOSITORY / "README.md").read_text()
    [example] = re.findall(r"```python\n(.*?)```", readme, flags=re.S)
    [printed] = re.findall(r"It prints `([^`]*)`", readme)
    (tmp_path / "samples").symlink_to(SAMPLES)
    done = subprocess.run([sys.executable, "-c", example], cwd=tmp_path, env=python_environment(), capture_output=True,
                          text=True, check=True)
    assert done.stdout == printed + "\n"
