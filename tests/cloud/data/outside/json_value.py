# Prints the string value of KEY in a JSON file read strictly (UTF-8 only, as the JSON standard has it), as
# UTF-8: json_value.py FILE KEY. Fails on a file that is no valid UTF-8 or no valid JSON.
import json
import sys

text = open(sys.argv[1], "rb").read().decode("utf-8", errors="strict")
sys.stdout.buffer.write(json.loads(text)[sys.argv[2]].encode("utf-8"))
