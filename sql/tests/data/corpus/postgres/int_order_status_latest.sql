select distinct on (order_id)
    order_id,
    status,
    changed_by,
    changed_at,
    changed_at - lag(changed_at) over (partition by order_id order by changed_at) as time_in_previous_status
from __ref('stg_app__order_status_history')
order by order_id, changed_at desc, id desc
