with snapshots as (
    select * from __ref('snap_crm__customers')
),

versions as (
    select
        customer_id,
        email,
        tier,
        country,
        valid_from,
        lead(valid_from) over (partition by customer_id order by valid_from) as next_valid_from,
        row_number() over (partition by customer_id order by valid_from desc) as recency
    from snapshots
)

select
    sha2(concat_ws('||', customer_id, cast(valid_from as string)), 256) as customer_version_key,
    customer_id,
    email,
    tier,
    country,
    valid_from,
    coalesce(next_valid_from, timestamp '9999-12-31 23:59:59') as valid_to,
    recency = 1 as is_current,
    date_format(valid_from, 'yyyy-MM') as valid_from_month,
    datediff(coalesce(next_valid_from, current_timestamp()), valid_from) as days_valid
from versions
